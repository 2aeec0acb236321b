#include "fileproviderd/SpaceReserve.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::fileproviderd {

SpaceReserve::SpaceReserve(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "open " + file.string());
    ::fchmod(fd_, 0600);
    struct stat st {};
    ::fstat(fd_, &st);
    held_ = std::min(st.st_size, size);
    refill();
}

SpaceReserve::~SpaceReserve() {
    ::close(fd_);
}

bool SpaceReserve::giveBack() {
    if (held_ == 0)
        return false;
    const off_t left = std::max<off_t>(held_ - piece, 0);
    if (::ftruncate(fd_, left) != 0)
        return false;
    held_ = left;
    return true;
}

bool SpaceReserve::refill() {
    if (held_ == size)
        return true;
    if (::posix_fallocate(fd_, 0, size) == 0) {
        held_ = size;
        return true;
    }
    ::ftruncate(fd_, held_); // what the failed allocation may have taken goes back
    return false;
}

} // namespace platform::fileproviderd
