#pragma once

#include "fileproviderd/BusService.h"
#include "platform/fileprovider/FileProviderManager.h"
#include "tests/fileproviderd/bus/FakeDomainHost.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using GTestDBus = struct _GTestDBus;
using GMainContext = struct _GMainContext;
using GMainLoop = struct _GMainLoop;

namespace pandrel::test {

// Generous for a loaded machine: the bus may have to start a program.
inline constexpr std::chrono::seconds busWait{30};

// A session bus of the test's own (GTestDBus), optionally with a folder of activation files. It
// names itself in DBUS_SESSION_BUS_ADDRESS while it runs, for the programs a test starts.
class PrivateBus {
public:
    explicit PrivateBus(std::optional<std::filesystem::path> servicesDirectory = std::nullopt);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // Whether the name has an owner, asked of the bus.
    bool hasOwner(const std::string& name) const;
    // The process that owns the name; 0 when none does.
    int ownerPid(const std::string& name) const;
    // Waits until the name has no owner; false when it still has one after busWait.
    bool waitUntilUnowned(const std::string& name) const;

private:
    GTestDBus* bus_;
    std::string address_;
};

// The bus service with a host of the test's, on a thread of its own that runs a GLib main context
// as the daemon's main thread does. The state file is the default one in the test's home.
class ServiceThread {
public:
    ServiceThread(platform::fileproviderd::DomainHost& host, const std::string& busAddress);
    // Gives up the name and stops the thread.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // True once the name is ours; false when the service ended, or after busWait.
    bool waitReady();
    // How the service ended; nullopt when it still runs after busWait.
    std::optional<platform::fileproviderd::BusService::End> waitEnded();
    std::thread::id id() const { return thread_.get_id(); }

private:
    void run(platform::fileproviderd::DomainHost& host, std::string busAddress);

    GMainContext* context_;
    GMainLoop* loop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::optional<platform::fileproviderd::BusService::End> ended_;
    std::thread thread_;
};

// Runs closures on a thread of its own, as a program's main loop would, and counts them.
class QueueExecutor {
public:
    QueueExecutor();
    ~QueueExecutor();
    std::function<void(std::function<void()>)> executor();
    // Waits until everything queued so far has run.
    void drain();
    int ran() const;
    std::thread::id id() const { return thread_.get_id(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    int queued_ = 0;
    int ran_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The first answer a request gives: waits up to busWait for it.
std::exception_ptr await(const std::function<void(platform::FileProviderManager::Completion)>& request);

} // namespace pandrel::test
