#include "fileproviderd/Daemon.h"

#include "fileproviderd/BusService.h"
#include "fileproviderd/DomainList.h"
#include "platform/desktop/GRef.h"
#include "platform/log/Log.h"

#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <optional>
#include <string>
#include <string_view>

namespace platform::fileproviderd {
namespace {

gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

// The bus that started us, when it did; else the user's session bus.
std::optional<std::string> busAddress() {
    const char* type = std::getenv("DBUS_STARTER_BUS_TYPE");
    const char* address = std::getenv("DBUS_STARTER_ADDRESS");
    if (type && address && *address && std::string_view(type) == "session")
        return address;
    return std::nullopt;
}

} // namespace

int runDaemon() {
    GRef<GMainLoop> loop(g_main_loop_new(nullptr, FALSE));
    guint interrupt = g_unix_signal_add(SIGINT, quit, loop.get());
    guint terminate = g_unix_signal_add(SIGTERM, quit, loop.get());
    auto host = makeMountHost();
    int status = 0;
    BusService service(*host, DomainList::defaultFile(),
                       {.ready = {},
                        .ended =
                            [&](BusService::End how) {
                                if (how == BusService::End::refused)
                                    Log::line("pandrel-fileproviderd: another instance is running");
                                status = how == BusService::End::lost ? 0 : 1;
                                g_main_loop_quit(loop.get());
                            }},
                       busAddress());
    g_main_loop_run(loop.get());
    service.withdraw();
    host.reset();
    g_source_remove(interrupt);
    g_source_remove(terminate);
    return status;
}

} // namespace platform::fileproviderd
