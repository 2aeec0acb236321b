/*
 * Finds the session bus address from the environment, falling back to the bus socket in the
 * runtime directory.
 */
#include "platform/desktop/SessionBus.h"

#include "platform/desktop/GRef.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        // The search covers the whole string, so an autolaunch entry listed after another address
        // is refused too.
        if (std::string_view(address).find("autolaunch:") != std::string_view::npos)
            return std::nullopt;
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    std::string socket = std::string(runtime) + "/bus";
    struct stat bus {};
    // Only a socket owned by this user counts; a missing path, another file type or another owner
    // gives nullopt.
    if (::stat(socket.c_str(), &bus) != 0 || !S_ISSOCK(bus.st_mode) || bus.st_uid != ::getuid())
        return std::nullopt;
    // The path is escaped so that characters special in a D-Bus address survive; the
    // GLib-allocated result is released with g_free.
    std::unique_ptr<char, decltype(&g_free)> escaped(g_dbus_address_escape_value(socket.c_str()), g_free);
    return "unix:path=" + std::string(escaped.get());
}

} // namespace platform
