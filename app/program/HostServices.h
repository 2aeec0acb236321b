#pragma once

#include "platform/fileprovider/DBusDomainRegistry.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace pandrel {

// Queues work onto Qt's main thread, or runs it at once when called there. Once the program shuts
// down (after the event loop has ended), work from other threads runs at once on its own thread,
// so that a worker waiting for an answer never waits for a loop that no longer runs.
class MainThreadExecutor {
public:
    void operator()(std::function<void()> work) const;
    // From now on, runs work from any thread at once, after running what is still queued.
    static void shutDown();
};

// The desktop services the program provides to the kit and the platform layer, installed while it
// lives: the file-provider service's client (its completions on the main thread), the browser and
// default handler (QDesktopServices), the clipboard (QClipboard) and the main-thread executor.
class HostServices {
public:
    HostServices();
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    const std::shared_ptr<platform::DBusDomainRegistry>& registry() const { return registry_; }

private:
    std::shared_ptr<platform::DBusDomainRegistry> registry_;
};

} // namespace pandrel
