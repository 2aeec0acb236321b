#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pandrel::test {

// The permission bits of what is at the path, in octal ("0700"); "missing" when nothing is there.
// Symbolic links are not followed.
std::string modeOf(const std::filesystem::path& path);

// What below `folder` others (or the group) could change: each file or folder they may write to,
// in folders they may all pass through, `folder` itself taken as open. Symbolic links, whose own
// bits mean nothing, are left out.
std::vector<std::string> writableByOthers(const std::filesystem::path& folder);

// The process's umask until the end of the scope, then the one before.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

} // namespace pandrel::test
