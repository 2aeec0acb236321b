/*
 * Helpers for permission checks in tests. modeOf formats a path's mode bits, writableByOthers
 * walks a folder for entries that group or others may write, and ScopedUmask sets the process
 * umask for its own lifetime.
 */
#include "tests/support/FileModes.h"

#include <cstdio>
#include <sys/stat.h>

namespace pandrel::test {

std::string modeOf(const std::filesystem::path& path) {
    struct stat st {};
    // lstat reports on a link itself rather than its target.
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    char mode[8];
    // The mask keeps the setuid, setgid and sticky bits, so the longest result is "7777", which
    // fits the buffer with its NUL.
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    return mode;
}

std::vector<std::string> writableByOthers(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    // A folder that cannot be opened yields an empty list instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            found.push_back(modeOf(entry.path()) + " " + entry.path().string());
        // Only directories that group or others may traverse are searched.
        if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IXGRP | S_IXOTH))) {
            auto below = writableByOthers(entry.path());
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

// umask returns the previous mask, which the destructor restores.
ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
    ::umask(old_);
}

} // namespace pandrel::test
