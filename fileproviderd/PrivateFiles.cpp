#include "fileproviderd/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace platform::fileproviderd {
namespace {

// Folders 0700, files 0600; symbolic links and anything else stay as they are.
void makePrivate(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    const mode_t mode = S_ISDIR(st.st_mode) ? 0700 : S_ISREG(st.st_mode) ? 0600 : st.st_mode & 07777;
    if ((st.st_mode & 07777) != mode)
        ::chmod(path.c_str(), mode);
}

void makeMissing(const std::filesystem::path& folder) {
    if (std::filesystem::is_directory(folder))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makeMissing(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
    makePrivate(folder); // the umask may have taken some of the owner's bits
}

} // namespace

void PrivateFiles::makeFolder(const std::filesystem::path& folder) {
    makeMissing(folder);
    makePrivate(folder);
}

int PrivateFiles::openFile(const std::filesystem::path& file, int flags) {
    const int fd = ::open(file.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600); // the umask may have taken some of the owner's bits
    return fd;
}

void PrivateFiles::tighten(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    makePrivate(folder);
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        makePrivate(it->path());
}

} // namespace platform::fileproviderd
