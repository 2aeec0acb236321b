#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The shared container of an application group: $XDG_DATA_HOME/<group>, made private (as the
// folders above it that were missing) on request; nullopt when it cannot be made.
std::optional<std::filesystem::path> containerForAppGroup(std::string_view group);
// The user's application-support folder: $XDG_DATA_HOME (or ~/.local/share).
std::filesystem::path applicationSupportDirectory();
// The user's folder for state that outlives a run but is no document: $XDG_STATE_HOME (or
// ~/.local/state).
std::filesystem::path stateDirectory();

} // namespace platform
