#pragma once

#include <optional>
#include <string>

namespace platform {

// The address of the user's session bus: the one the environment names, else the bus socket in
// $XDG_RUNTIME_DIR. nullopt when there is none, and for an "autolaunch:" address: GIO would then
// try to launch a bus of its own, which can hang or leave stray processes behind.
std::optional<std::string> sessionBusAddress();

} // namespace platform
