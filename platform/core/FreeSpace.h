#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

// Room on a disk that downloaded contents never take. A server decides how many bytes it sends,
// whatever its record of the file says: a download stops before it would leave less free on the
// disk it writes to, and so does the copy of one onto another disk, so that the file-provider
// service's state (its item table, the reserve beside it, its log) and the user's programs keep room.
struct FreeSpace {
    static constexpr std::uint64_t floor = 16 << 20;

    // The bytes a process without privileges may still write on the file system of the open file
    // or of the path; nullopt when the file system does not tell.
    static std::optional<std::uint64_t> available(int fd);
    static std::optional<std::uint64_t> available(const std::filesystem::path& path);

    // The error of a download or copy that stopped at the floor: ENOSPC, "not enough space".
    static std::system_error notEnough();
};

} // namespace platform
