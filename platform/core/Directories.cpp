/*
 * Resolves the XDG data and state folders from the environment and makes a private per-group
 * container below the data folder. An XDG value that is unset, empty or relative is ignored in
 * favour of the default below HOME, and "/tmp" replaces HOME when HOME is unset or empty. For
 * example, with XDG_DATA_HOME unset and HOME=/home/u, group "g" becomes /home/u/.local/share/g.
 */
#include "platform/core/Directories.h"

#include "platform/core/PrivateFiles.h"

#include <cstdlib>

namespace platform {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else its default below HOME.
std::filesystem::path xdgDirectory(const char* variable, const char* fallback) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / fallback;
}

} // namespace

std::filesystem::path applicationSupportDirectory() {
    return xdgDirectory("XDG_DATA_HOME", "share");
}

std::filesystem::path stateDirectory() {
    return xdgDirectory("XDG_STATE_HOME", "state");
}

std::optional<std::filesystem::path> containerForAppGroup(std::string_view group) {
    // Keeps the group to one path component that neither climbs out of nor hides inside the data
    // folder: a leading dot also rules out "..".
    if (group.empty() || group.find('/') != std::string_view::npos || group.front() == '.')
        return std::nullopt;
    auto dir = applicationSupportDirectory() / group;
    try {
        // Any failure to create the folder or make it private turns into nullopt rather than an
        // exception.
        PrivateFiles::makeFolder(dir);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return dir;
}

} // namespace platform
