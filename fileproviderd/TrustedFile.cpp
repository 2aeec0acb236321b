/*
 * Opens a file by walking its absolute path one part at a time, starting from an O_PATH descriptor
 * of "/". Walk holds the open folders and the path as walked, and checks each folder as it is
 * entered: it must be owned by root or the effective user, and not group- or other-writable unless
 * sticky. A symlink's owner is checked, then its target's parts go ahead of what is left, and an
 * absolute target restarts at "/". The last part must be a regular file that passes the same
 * checks on its open descriptor.
 */
#include "fileproviderd/TrustedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::fileproviderd {
namespace {

// Links followed on one walk before it counts as a loop, as the kernel counts them.
constexpr int maxLinks = 40;

// An open descriptor of a folder on the walk, closed when the walk leaves it.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Leaves -1 in the source, so that only one Folder closes a descriptor when the vector moves
    // its elements.
    Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The swap hands this object's old descriptor to the moved-from Folder, which closes it.
    Folder& operator=(Folder&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw TrustedFile::Refused(path.string() + ": " + why);
}

[[noreturn]] void refuseErrno(const std::filesystem::path& path) {
    refuse(path, std::strerror(errno));
}

void requireOwner(const std::filesystem::path& path, const struct stat& st) {
    // Root and the effective user id pass; any other owner is refused.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        throw TrustedFile::Refused(path.string() + " belongs to another user");
}

void require(const std::filesystem::path& path, const struct stat& st) {
    requireOwner(path, st);
    // The sticky bit excuses group or other write bits only on a folder; a writable file is
    // refused even when S_ISVTX is set.
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
        throw TrustedFile::Refused(path.string() + " is writable by others");
}

std::deque<std::string> parts(const std::filesystem::path& path) {
    std::deque<std::string> out;
    // relative_path drops the root, so "/a//b/" gives "a", "b" and an empty last part, which the
    // walk skips.
    for (const auto& part : path.relative_path())
        out.push_back(part.string());
    return out;
}

// The folders walked from "/", with their paths as the walk has them.
struct Walk {
    std::vector<Folder> folders;
    std::vector<std::filesystem::path> paths;

    void enter(int fd, std::filesystem::path path) {
        if (fd < 0)
            refuseErrno(path);
        // Stored before the checks, so that a failed check still closes the descriptor when the
        // Walk goes away.
        folders.emplace_back(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            refuseErrno(path);
        if (!S_ISDIR(st.st_mode))
            refuse(path, std::strerror(ENOTDIR));
        require(path, st);
        paths.push_back(std::move(path));
    }
    void top() {
        folders.clear();
        paths.clear();
        // Also called for an absolute link target, dropping every folder walked so far.
        enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/");
    }
    void up() {
        // At "/" a ".." stays there, as the kernel does.
        if (folders.size() > 1) {
            folders.pop_back();
            paths.pop_back();
        }
    }
    int fd() const { return folders.back().fd(); }
    const std::filesystem::path& path() const { return paths.back(); }
};

} // namespace

TrustedFile::TrustedFile(const std::filesystem::path& path) {
    if (!path.is_absolute())
        throw Refused("it is not an absolute path");
    Walk walk;
    walk.top();
    std::deque<std::string> left = parts(path);
    int links = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.front());
        left.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            walk.up();
            continue;
        }
        const auto here = walk.path() / name;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link itself rather than what it leads to, so each part of
        // the target is walked and checked in turn.
        if (::fstatat(walk.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            refuseErrno(here);
        if (S_ISLNK(st.st_mode)) {
            // Laid by root or the user in a folder only they can change: where it leads is theirs to say.
            requireOwner(here, st);
            if (++links > maxLinks)
                refuse(here, std::strerror(ELOOP));
            // Two bytes beyond the reported size; a result that fills the whole buffer may be cut
            // short, so it is refused.
            std::vector<char> target(static_cast<std::size_t>(st.st_size) + 2);
            const auto n = ::readlinkat(walk.fd(), name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size())
                refuse(here, n < 0 ? std::strerror(errno) : "the link changed while it was read");
            const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(n)));
            auto more = parts(to);
            // The target's parts go before what is left: for a link "b" -> "c/d" on "/x/b/e", the
            // walk goes on with c, d and e from /x.
            left.insert(left.begin(), more.begin(), more.end());
            if (to.is_absolute())
                walk.top();
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // enter fstats the opened descriptor again, so the folder that is checked is the one
            // held open, not only the name seen by fstatat.
            walk.enter(::openat(walk.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                       here);
            continue;
        }
        // A file must be the last part: "/etc/passwd/x" is refused as ENOTDIR, while trailing
        // empty or "." parts are allowed.
        if (!std::all_of(left.begin(), left.end(),
                         [](const std::string& p) { return p.empty() || p == "."; }))
            refuse(here, std::strerror(ENOTDIR));
        // O_NOFOLLOW makes the open fail if a link has taken the name since fstatat, and the
        // checks below look at the opened file itself.
        fd_ = ::openat(walk.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0)
            refuseErrno(here);
        // A refused file is closed here, because the destructor does not run when the constructor
        // throws.
        try {
            if (::fstat(fd_, &st) != 0)
                refuseErrno(here);
            if (!S_ISREG(st.st_mode))
                refuse(here, "not a file");
            require(here, st);
        } catch (...) {
            ::close(fd_);
            throw;
        }
        return;
    }
    // Reached only when the path ends at a folder, "/" or "/tmp/.." included.
    refuse(path, std::strerror(EISDIR));
}

TrustedFile::~TrustedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

TrustedFile::TrustedFile(TrustedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

std::filesystem::path TrustedFile::descriptorPath() const {
    // The path names the file only in this process, and only while fd_ stays open.
    return "/proc/self/fd/" + std::to_string(fd_);
}

} // namespace platform::fileproviderd
