/*
 * Keeps the user's folders and files private whatever the umask: folders 0700, files 0600.
 * makePrivate does the chmod after an lstat. makeFolders creates missing ancestors from the top
 * down, makeFolder also narrows a folder that already existed, openFile narrows the file it opens,
 * and tighten walks a whole tree. othersCouldChange only inspects and changes nothing.
 */
#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// Folders 0700, files 0600; symbolic links and anything else stay as they are.
void makePrivate(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // lstat does not follow links, so a symbolic link keeps its own bits. For anything other than
    // a folder or a regular file, `mode` equals the current bits, so no chmod happens.
    const mode_t mode = S_ISDIR(st.st_mode) ? 0700 : S_ISREG(st.st_mode) ? 0600 : st.st_mode & 07777;
    if ((st.st_mode & 07777) != mode)
        ::chmod(path.c_str(), mode);
}

} // namespace

bool PrivateFiles::makeFolders(const std::filesystem::path& folder) {
    // An existing folder ends the recursion: its ancestors are not visited and its mode is left
    // alone.
    if (std::filesystem::is_directory(folder))
        return false;
    // The parent of "/" is "/" itself, which stops the recursion at the root; a relative path
    // stops at its first component.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makeFolders(folder.parent_path());
    // EEXIST also covers a non-folder at that path, which likewise returns false without an error.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
        return false; // made meanwhile by someone else
    }
    makePrivate(folder); // the umask may have taken some of the owner's bits
    return true;
}

void PrivateFiles::makeFolder(const std::filesystem::path& folder) {
    makeFolders(folder);
    // Runs even when makeFolders found the folder already there.
    makePrivate(folder);
}

int PrivateFiles::openFile(const std::filesystem::path& file, int flags) {
    // 0600 only takes effect when open creates the file; the fchmod also narrows a file that
    // existed before.
    const int fd = ::open(file.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600); // the umask may have taken some of the owner's bits
    return fd;
}

std::optional<std::string> PrivateFiles::othersCouldChange(const std::filesystem::path& file) {
    auto folder = file.parent_path();
    // Checks the file first, then its folder, and returns the first problem found; a bare file
    // name's folder is ".". stat follows links, so a link's target is what gets judged.
    for (const auto& path : {file, folder.empty() ? std::filesystem::path(".") : folder}) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return path.string() + ": " + std::strerror(errno);
        if (st.st_uid != ::geteuid())
            return path.string() + " is not the user's own";
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return path.string() + " is writable by others";
    }
    return std::nullopt;
}

void PrivateFiles::tighten(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    makePrivate(folder);
    // An error silently ends the walk. The iterator does not descend into linked folders by
    // default, and makePrivate leaves links unchanged.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        makePrivate(it->path());
}

} // namespace platform
