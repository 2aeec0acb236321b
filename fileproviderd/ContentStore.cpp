#include "fileproviderd/ContentStore.h"

#include "fileproviderd/ItemNames.h"
#include "platform/core/FreeSpace.h"
#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Copies `from` to a new file `to` (mode 0600) through the kernel, without passing the bytes
// through this process: shared blocks where the file system can (a reflink), else a copy. Returns
// the new file's descriptor, open for reading and writing.
int copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open " + from.string());
    int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        fail("open " + to.string());
    }
    // A copy that fails leaves nothing half made.
    auto abandon = [&](int error) {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        throw std::system_error(error, std::generic_category(), "copy " + from.string());
    };
    struct stat st {};
    if (::fstat(in, &st) != 0)
        abandon(errno);
    off_t left = ::ioctl(out, FICLONE, in) == 0 ? 0 : st.st_size;
    while (left > 0) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL))
            n = ::sendfile(out, in, nullptr, static_cast<size_t>(left));
        if (n <= 0)
            abandon(n < 0 ? errno : EIO);
        left -= n;
    }
    ::close(in);
    return out;
}

void closeCopy(int fd, const std::filesystem::path& to) {
    if (::close(fd) != 0)
        fail("close " + to.string());
}

} // namespace

ContentStore::ContentStore(std::filesystem::path folder, std::filesystem::path recovered)
    : folder_(std::move(folder)), recovered_(std::move(recovered)) {
    PrivateFiles::makeFolder(folder_);
    PrivateFiles::makeFolder(recovered_);
}

std::filesystem::path ContentStore::pathFor(Inode inode) const {
    return folder_ / std::to_string(inode);
}

bool ContentStore::contains(Inode inode) const {
    struct stat st {};
    return ::stat(pathFor(inode).c_str(), &st) == 0;
}

int ContentStore::open(Inode inode, int flags) const {
    return ::open(pathFor(inode).c_str(), flags | O_CLOEXEC, 0600);
}

void ContentStore::adopt(const std::filesystem::path& file, Inode inode) const {
    const auto target = pathFor(inode);
    if (::rename(file.c_str(), target.c_str()) == 0)
        return;
    if (errno != EXDEV)
        fail("rename " + file.string());
    // The download kept the floor free on its own disk; a copy onto the store's keeps it here.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        fail("stat " + file.string());
    if (auto available = FreeSpace::available(folder_);
        available && *available < static_cast<std::uint64_t>(st.st_size) + FreeSpace::floor)
        throw FreeSpace::notEnough();
    const auto partial = partialPath(inode);
    closeCopy(copyFile(file, partial), partial);
    if (::rename(partial.c_str(), target.c_str()) != 0)
        fail("rename " + partial.string());
    ::unlink(file.c_str());
}

void ContentStore::remove(Inode inode) const {
    ::unlink(pathFor(inode).c_str());
    dropSave(inode);
}

std::filesystem::path ContentStore::recover(Inode inode, const std::string& path) const {
    return moveOut(pathFor(inode), path);
}

std::filesystem::path ContentStore::recoverSave(Inode inode, const std::string& path) const {
    auto kept = moveOut(savePath(inode), path);
    dropSave(inode);
    return kept;
}

std::filesystem::path ContentStore::moveOut(const std::filesystem::path& source,
                                            const std::string& path) const {
    PrivateFiles::makeFolder(recovered_); // the user may have removed it
    // Each folder of the path is a name of the vault as shown (never "", "." or ".."): the path
    // stays inside the recovered files.
    std::filesystem::path folder = recovered_, below;
    auto names = std::filesystem::path(path);
    for (const auto& name : names.parent_path())
        below /= ItemNames::safe(name.string());
    if (!below.empty()) {
        try {
            PrivateFiles::makeFolders(recovered_ / below);
            folder = recovered_ / below;
        } catch (const std::system_error&) {
            // At the top, under a numbered name if need be.
        }
    }
    const auto base = ItemNames::safe(names.filename().string());
    auto target = folder / base;
    for (int n = 2; std::filesystem::exists(target); ++n)
        target = folder / ItemNames::numbered(base, n);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        if (errno != EXDEV)
            fail("rename " + source.string());
        closeCopy(copyFile(source, target), target);
        ::unlink(source.c_str());
    }
    return target;
}

std::filesystem::path ContentStore::savePath(Inode inode) const {
    return folder_ / (std::to_string(inode) + ".save");
}

std::filesystem::path ContentStore::partialPath(Inode inode) const {
    return folder_ / (std::to_string(inode) + ".partial");
}

int ContentStore::keepSave(Inode inode, bool truncate) const {
    const auto live = pathFor(inode), save = savePath(inode), partial = partialPath(inode);
    {
        std::lock_guard lock(savesMutex_);
        saves_.insert(inode);
    }
    // The new contents are made beside the save before they take the contents' name, so that the
    // contents are whole at every moment: what a crash leaves is the save, or its copy.
    int fd = truncate ? PrivateFiles::openFile(partial, O_RDWR | O_TRUNC) : copyFile(live, partial);
    if (fd < 0)
        fail("open " + partial.string());
    ::unlink(save.c_str());
    if (::link(live.c_str(), save.c_str()) != 0 || ::rename(partial.c_str(), live.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(partial.c_str());
        ::unlink(save.c_str());
        throw std::system_error(error, std::generic_category(), "keep the save of " + live.string());
    }
    return fd;
}

bool ContentStore::hasSave(Inode inode) const {
    {
        std::lock_guard lock(savesMutex_);
        if (!saves_.contains(inode))
            return false;
    }
    struct stat st {};
    return ::stat(savePath(inode).c_str(), &st) == 0;
}

void ContentStore::findSave(Inode inode) const {
    struct stat st {};
    if (::stat(savePath(inode).c_str(), &st) == 0 || ::stat(partialPath(inode).c_str(), &st) == 0) {
        std::lock_guard lock(savesMutex_);
        saves_.insert(inode);
    }
}

int ContentStore::openSave(Inode inode) const {
    return ::open(savePath(inode).c_str(), O_RDONLY | O_CLOEXEC);
}

bool ContentStore::restoreSave(Inode inode) const {
    if (!hasSave(inode))
        return false;
    const bool restored = ::rename(savePath(inode).c_str(), pathFor(inode).c_str()) == 0;
    dropSave(inode); // a copy for it that a crash left
    return restored;
}

void ContentStore::dropSave(Inode inode) const {
    {
        std::lock_guard lock(savesMutex_);
        if (saves_.erase(inode) == 0)
            return;
    }
    ::unlink(savePath(inode).c_str());
    ::unlink(partialPath(inode).c_str());
}

} // namespace platform::fileproviderd
