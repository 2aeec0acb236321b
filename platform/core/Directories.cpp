#include "platform/core/Directories.h"

#include <cstdlib>

namespace platform {

std::filesystem::path applicationSupportDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
}

std::optional<std::filesystem::path> containerForAppGroup(std::string_view group) {
    if (group.empty() || group.find('/') != std::string_view::npos || group.front() == '.')
        return std::nullopt;
    auto dir = applicationSupportDirectory() / group;
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (!std::filesystem::is_directory(dir, ec))
        return std::nullopt;
    return dir;
}

} // namespace platform
