/*
 * Brings the service onto the session bus on the thread-default main context. It connects, builds
 * DomainService on the connection, then asks for the well-known name; once the name is owned, the
 * service applies the domains and `ready` fires. The state is shared, and every callback holds
 * only a weak pointer to it, so a callback arriving after the BusService is gone finds nothing and
 * does nothing. Every failure goes through `end`, which reports `ended` at most once.
 */
#include "fileproviderd/BusService.h"

#include "fileproviderd/DomainList.h"
#include "fileproviderd/DomainService.h"
#include "platform/desktop/GRef.h"
#include "platform/desktop/SessionBus.h"
#include "platform/fileprovider/DomainBusProtocol.h"
#include "platform/log/Log.h"

namespace platform::fileproviderd {

struct BusService::State {
    State(DomainHost& host, std::filesystem::path file, Events events)
        : host(host), domains(std::move(file)), events(std::move(events)) {}

    DomainHost& host;
    DomainList domains;
    Events events;
    GRef<GCancellable> cancellable{g_cancellable_new()};
    GRef<GDBusConnection> connection;
    std::unique_ptr<DomainService> service;
    unsigned nameOwner = 0;
    bool owned = false;
    bool ended = false;

    // Whichever failure comes first is the one reported.
    void end(End how) {
        if (ended)
            return;
        ended = true;
        if (events.ended)
            events.ended(how);
    }

    // The bus is there: the object first, then the name.
    static void connected(GObject*, GAsyncResult* result, gpointer data) {
        // Takes ownership of the weak pointer handed over at the start, so it is freed on every
        // return.
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        // The result is finished and its GError owned before the state is checked, so both are
        // released even when the state is gone; the message is read while `failed` still holds it.
        GRef<GDBusConnection> connection(g_dbus_connection_new_for_address_finish(result, &error));
        GRef<GError> failed(error);
        auto self = weak->lock();
        if (!self)
            return;
        if (!connection) {
            Log::line(std::string("pandrel-fileproviderd: cannot connect to the session bus: ") +
                      error->message);
            self->end(End::noBus);
            return;
        }
        self->connection = std::move(connection);
        try {
            self->service =
                std::make_unique<DomainService>(self->connection.get(), self->host, self->domains);
        } catch (const std::exception& e) {
            Log::line(std::string("pandrel-fileproviderd: ") + e.what());
            self->end(End::lost);
            return;
        }
        // With DO_NOT_QUEUE, a name already owned elsewhere calls `lost` at once instead of
        // waiting, and that reads as `refused` because `owned` is still false. The destroy notify
        // frees the weak pointer when the name is given up.
        self->nameOwner = g_bus_own_name_on_connection(
            self->connection.get(), DomainBusProtocol::busName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            &State::acquired, &State::lost, new std::weak_ptr<State>(self),
            [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); });
    }

    static void acquired(GDBusConnection*, const char*, gpointer data) {
        if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) {
            // Set before anything else, so a later loss reads as `lost`, not `refused`.
            self->owned = true;
            self->service->apply();
            if (self->events.ready)
                self->events.ready();
        }
    }

    // Losing the name before ever holding it means another instance has it.
    static void lost(GDBusConnection*, const char*, gpointer data) {
        if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock())
            self->end(self->owned ? End::lost : End::refused);
    }
};

BusService::BusService(DomainHost& host, std::filesystem::path stateFile, Events events,
                       std::optional<std::string> busAddress)
    : state_(std::make_shared<State>(host, std::move(stateFile), std::move(events))) {
    // An explicit address takes precedence over the user's session bus.
    auto address = busAddress ? busAddress : sessionBusAddress();
    if (!address) {
        // Answered from the loop, like every other end, so the caller sees no event before it runs.
        GSource* idle = g_idle_source_new();
        g_source_set_callback(
            idle,
            [](gpointer data) -> gboolean {
                if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock())
                    self->end(End::noBus);
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<State>(state_),
            [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); });
        // The source holds only a weak pointer, so it reports nothing once the service is gone.
        g_source_attach(idle, g_main_context_get_thread_default());
        g_source_unref(idle);
        return;
    }
    // `connected` takes ownership of the new weak pointer; the cancellable lets the destructor
    // stop a connect still in progress.
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, state_->cancellable.get(), &State::connected, new std::weak_ptr<State>(state_));
}

void BusService::withdraw() {
    // Only the object goes; the connection and the name stay until destruction.
    state_->service.reset();
}

BusService::~BusService() {
    // A pending connect then completes with an error, and its callback finds the state released.
    g_cancellable_cancel(state_->cancellable.get());
    // The name is given up before the object is dropped, the reverse of the order at start-up.
    if (state_->nameOwner)
        g_bus_unown_name(state_->nameOwner);
    state_->service.reset();
    if (state_->connection) {
        // Flushes the release of the name, so that a successor can take it at once.
        g_dbus_connection_flush_sync(state_->connection.get(), nullptr, nullptr);
        g_dbus_connection_close(state_->connection.get(), nullptr, nullptr, nullptr);
    }
}

} // namespace platform::fileproviderd
