/*
 * Keeps the reserve file's allocated length in held_, between 0 and size. The constructor takes up
 * what an earlier run left and tries to fill it, giveBack shrinks it with ftruncate, and refill
 * grows it back with posix_fallocate.
 */
#include "fileproviderd/SpaceReserve.h"

#include "platform/core/PrivateFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::fileproviderd {

SpaceReserve::SpaceReserve(const std::filesystem::path& file) {
    fd_ = PrivateFiles::openFile(file, O_RDWR);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "open " + file.string());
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
    // Starting from 1048576 this gives 786432, 524288, 262144, then 0; a remainder under one piece
    // drops straight to 0.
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

bool SpaceReserve::covers() {
    // True when the reserve is whole again, or still holds at least 262144 bytes.
    return refill() || held_ >= piece;
}

} // namespace platform::fileproviderd
