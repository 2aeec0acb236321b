#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using GVariant = struct _GVariant;
using GVariantType = struct _GVariantType;

namespace platform {

// Calls the file-provider service's object on the session bus from any thread. The calls go out
// on a thread of the client's own, with a connection of its own (made on the first call, and again
// after the bus went away), so the caller needs no GLib main loop; the bus starts the service when
// its name has no owner and an activation file names it. Each reply reaches its handler once,
// through the executor.
class DomainBusClient {
public:
    // Runs a handler; a Qt program passes one that posts to its main thread. Empty: handlers run
    // on the client's thread, where they must not block.
    using Executor = std::function<void(std::function<void()>)>;
    // The reply (null on failure, else of the reply type; valid while the handler runs) or the
    // error as a FileProviderError (DomainBusProtocol::decode).
    using Handler = std::function<void(GVariant* reply, std::exception_ptr error)>;

    // `busAddress`: the bus to use; by default the user's session bus (sessionBusAddress()).
    explicit DomainBusClient(Executor executor = {}, std::optional<std::string> busAddress = std::nullopt);
    // Calls still on their way finish with providerNotFound first; their handlers still run.
    ~DomainBusClient();
    DomainBusClient(const DomainBusClient&) = delete;
    DomainBusClient& operator=(const DomainBusClient&) = delete;

    // Calls `method` with `parameters` (a tuple; a floating reference is taken over).
    void call(const char* method, GVariant* parameters, const GVariantType* replyType, Handler handler);
    // Answers `handler` with `error` through the executor, as a failed call would.
    void fail(std::exception_ptr error, Handler handler);

    struct Worker;

private:
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

} // namespace platform
