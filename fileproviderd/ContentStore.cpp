#include "fileproviderd/ContentStore.h"

#include "fileproviderd/ItemNames.h"
#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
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
// through this process.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open " + from.string());
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        fail("open " + to.string());
    }
    struct stat st {};
    ::fstat(in, &st);
    off_t left = st.st_size;
    while (left > 0) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL))
            n = ::sendfile(out, in, nullptr, static_cast<size_t>(left));
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            ::close(in);
            ::close(out);
            ::unlink(to.c_str());
            throw std::system_error(error, std::generic_category(), "copy " + from.string());
        }
        left -= n;
    }
    ::close(in);
    if (::close(out) != 0)
        fail("close " + to.string());
}

} // namespace

ContentStore::ContentStore(std::filesystem::path folder, std::filesystem::path recovered)
    : folder_(std::move(folder)), recovered_(std::move(recovered)) {
    PrivateFiles::makeFolder(folder_);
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
    const auto partial = target.string() + ".partial";
    copyFile(file, partial);
    if (::rename(partial.c_str(), target.c_str()) != 0)
        fail("rename " + partial);
    ::unlink(file.c_str());
}

void ContentStore::remove(Inode inode) const {
    ::unlink(pathFor(inode).c_str());
}

std::filesystem::path ContentStore::recover(Inode inode, const std::string& name) const {
    PrivateFiles::makeFolder(recovered_);
    const auto base = ItemNames::safe(name);
    auto target = recovered_ / base;
    for (int n = 2; std::filesystem::exists(target); ++n)
        target = recovered_ / ItemNames::numbered(base, n);
    const auto source = pathFor(inode);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        if (errno != EXDEV)
            fail("rename " + source.string());
        copyFile(source, target);
        ::unlink(source.c_str());
    }
    return target;
}

} // namespace platform::fileproviderd
