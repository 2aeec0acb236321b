#pragma once

#include "fileproviderd/DomainHost.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::fileproviderd {

// The file-provider service on the session bus: connects, registers the object (DomainService)
// as soon as the bus is there, then asks for the well-known name, which no caller can reach
// before the object exists. Once the name is its own, the host gets the stored domains. Runs on
// the caller's thread-default main context and does nothing until that context runs.
class BusService {
public:
    enum class End {
        noBus,   // there is no session bus, or it cannot be reached
        refused, // another instance owns the name
        lost,    // the bus went away, or the name was taken from us
    };
    struct Events {
        std::function<void()> ready; // the name is ours and the host has the domains
        std::function<void(End)> ended;
    };

    // `busAddress`: by default the user's session bus.
    BusService(DomainHost& host, std::filesystem::path stateFile, Events events,
               std::optional<std::string> busAddress = std::nullopt);
    // Unregisters the object, so that no further call reaches the host (calls then fail as if
    // there were no service); the name stays ours until the service goes.
    void withdraw();
    // Gives up the name and the object; on the thread of the context it runs on.
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform::fileproviderd
