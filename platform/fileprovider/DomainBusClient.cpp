#include "platform/fileprovider/DomainBusClient.h"

#include "platform/desktop/GRef.h"
#include "platform/desktop/SessionBus.h"
#include "platform/fileprovider/DomainBusProtocol.h"
#include "platform/fileprovider/FileProviderError.h"

namespace platform {
namespace {

// Long enough for the bus to start the service and for an action that asks the hosted service;
// a service that hangs still cannot keep a caller waiting for ever.
constexpr int callTimeoutMs = 120'000;

std::exception_ptr providerNotFound() {
    return std::make_exception_ptr(FileProviderError(FileProviderError::Code::providerNotFound));
}

} // namespace

// Shared by the client and its thread, which keeps it until its loop has ended. Every member but
// the executor and the address is touched on that thread only, once the thread runs.
struct DomainBusClient::Worker {
    Executor executor;
    std::optional<std::string> address;
    GRef<GMainContext> context{g_main_context_new()};
    GRef<GMainLoop> loop{g_main_loop_new(context.get(), FALSE)};
    GRef<GCancellable> cancellable{g_cancellable_new()};
    GRef<GDBusConnection> connection;
    int pending = 0;
    bool stopping = false;

    struct Call {
        Worker* worker;
        Handler handler;
    };

    // Runs `work` on the thread, after what was posted before it; from any thread.
    void post(std::function<void()> work) {
        using Work = std::function<void()>;
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<Work*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
        g_source_attach(source, context.get());
        g_source_unref(source);
    }

    // Hands the reply (taken over, may be null) or the error to the handler through the executor.
    void deliver(Handler handler, GVariant* reply, std::exception_ptr error) {
        std::shared_ptr<GVariant> owned(reply, [](GVariant* v) {
            if (v)
                g_variant_unref(v);
        });
        std::function<void()> run = [handler = std::move(handler), owned, error] {
            handler(owned.get(), error);
        };
        if (executor)
            executor(std::move(run));
        else
            run();
    }

    // The connection to the bus, made again when the last one was closed; null without a bus.
    GDBusConnection* connect() {
        if (connection && !g_dbus_connection_is_closed(connection.get()))
            return connection.get();
        connection.reset();
        auto bus = address ? address : sessionBusAddress();
        if (!bus)
            return nullptr;
        GError* error = nullptr;
        connection.reset(g_dbus_connection_new_for_address_sync(
            bus->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable.get(), &error));
        GRef<GError> failed(error);
        return connection.get();
    }

    void start(const char* method, const std::shared_ptr<GVariant>& parameters, const GVariantType* replyType,
               Handler handler) {
        GDBusConnection* bus = stopping ? nullptr : connect();
        if (!bus) {
            deliver(std::move(handler), nullptr, providerNotFound());
            return;
        }
        ++pending;
        g_dbus_connection_call(bus, DomainBusProtocol::busName, DomainBusProtocol::objectPath,
                               DomainBusProtocol::interfaceName, method, parameters.get(), replyType,
                               G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, cancellable.get(), &Worker::finished,
                               new Call{this, std::move(handler)});
    }

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        GRef<GError> failed(error);
        Worker* worker = call->worker;
        worker->deliver(std::move(call->handler), reply, reply ? nullptr : DomainBusProtocol::decode(error));
        if (--worker->pending == 0 && worker->stopping)
            g_main_loop_quit(worker->loop.get());
    }

    void stop() {
        stopping = true;
        g_cancellable_cancel(cancellable.get());
        if (pending == 0)
            g_main_loop_quit(loop.get());
    }

    static void run(const std::shared_ptr<Worker>& worker) {
        g_main_context_push_thread_default(worker->context.get());
        g_main_loop_run(worker->loop.get());
        if (worker->connection)
            g_dbus_connection_close(worker->connection.get(), nullptr, nullptr, nullptr);
        worker->connection.reset();
        g_main_context_pop_thread_default(worker->context.get());
    }
};

DomainBusClient::DomainBusClient(Executor executor, std::optional<std::string> busAddress)
    : worker_(std::make_shared<Worker>()) {
    worker_->executor = std::move(executor);
    worker_->address = std::move(busAddress);
    thread_ = std::thread(&Worker::run, worker_);
}

DomainBusClient::~DomainBusClient() {
    worker_->post([worker = worker_.get()] { worker->stop(); });
    // The last owner may be a handler running on the client's own thread: that thread then ends by
    // itself once the loop returns, and keeps the worker until then.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void DomainBusClient::call(const char* method, GVariant* parameters, const GVariantType* replyType,
                           Handler handler) {
    std::shared_ptr<GVariant> owned(g_variant_ref_sink(parameters), g_variant_unref);
    worker_->post([worker = worker_.get(), method, owned, replyType, handler = std::move(handler)]() mutable {
        worker->start(method, owned, replyType, std::move(handler));
    });
}

void DomainBusClient::fail(std::exception_ptr error, Handler handler) {
    worker_->post([worker = worker_.get(), error, handler = std::move(handler)]() mutable {
        worker->deliver(std::move(handler), nullptr, error);
    });
}

} // namespace platform
