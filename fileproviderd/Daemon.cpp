#include "fileproviderd/Daemon.h"

#include "fileproviderd/BusService.h"
#include "fileproviderd/DomainList.h"
#include "fileproviderd/LogFile.h"
#include "platform/desktop/GRef.h"
#include "platform/log/Log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <memory>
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

// Under its systemd unit the lines go to the journal (Log's own output); started by a bus without
// one, to the service's log file, where the user can find them, and to standard error as before.
void logToFileUnlessJournal() {
    if (Log::toJournal())
        return;
    auto file = std::make_shared<LogFile>(LogFile::defaultFile());
    Log::setSink([file](const std::string& line) {
        file->append(line);
        std::fprintf(stderr, "%s\n", line.c_str());
    });
}

} // namespace

int runDaemon() {
    logToFileUnlessJournal();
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
