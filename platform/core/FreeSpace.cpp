/*
 * Reports the free space an unprivileged writer may use, from statvfs on either an open descriptor
 * or a path. It also builds the ENOSPC error for a transfer that stops at the floor.
 */
#include "platform/core/FreeSpace.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace platform {
namespace {

std::optional<std::uint64_t> bytes(const struct statvfs& st) {
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

} // namespace

std::optional<std::uint64_t> FreeSpace::available(int fd) {
    struct statvfs st {};
    return ::fstatvfs(fd, &st) == 0 ? bytes(st) : std::nullopt;
}

std::optional<std::uint64_t> FreeSpace::available(const std::filesystem::path& path) {
    struct statvfs st {};
    return ::statvfs(path.c_str(), &st) == 0 ? bytes(st) : std::nullopt;
}

std::system_error FreeSpace::notEnough() {
    return std::system_error(ENOSPC, std::generic_category(), "not enough space");
}

} // namespace platform
