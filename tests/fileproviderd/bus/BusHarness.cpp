/*
 * Test scaffolding for the bus tests. PrivateBus brings up a GTestDBus session bus and answers
 * ownership questions by calling the bus daemon over fresh connections. ServiceThread runs the
 * daemon's BusService on a thread with its own GLib main context, and reports readiness and its
 * end through a mutex and condition variable. QueueExecutor runs posted closures in order on one
 * worker thread and counts them, and await turns a completion-style request into a blocking wait.
 * Each of these waits is bounded by busWait, so a stuck service fails a test instead of hanging
 * it.
 */
#include "tests/fileproviderd/bus/BusHarness.h"

#include "fileproviderd/DomainList.h"
#include "platform/desktop/GRef.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace pandrel::test {
namespace {

// Opens a new connection to the given bus for each question and calls one method of the bus daemon
// itself, with the name as its only argument. NO_AUTO_START keeps the question from starting an
// activatable service. Throws when no connection can be made; a failed call instead returns null
// and frees its error.
GVariant* askBus(const std::string& address, const char* method, const std::string& name,
                 const char* replyType) {
    GError* error = nullptr;
    platform::GRef<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection) {
        // Owns the error so it is freed on the throw; the message is copied into the exception
        // before the scope unwinds.
        platform::GRef<GError> failed(error);
        throw std::runtime_error(error->message);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
        nullptr, &error);
    platform::GRef<GError> failed(error);
    return reply;
}

} // namespace

PrivateBus::PrivateBus(std::optional<std::filesystem::path> servicesDirectory)
    : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    if (servicesDirectory)
        g_test_dbus_add_service_dir(bus_, servicesDirectory->c_str());
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
}

PrivateBus::~PrivateBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
}

bool PrivateBus::hasOwner(const std::string& name) const {
    platform::GRef<GVariant> reply(askBus(address_, "NameHasOwner", name, "(b)"));
    gboolean owned = FALSE;
    // A failed call leaves owned at FALSE, so a bus error reads as no owner.
    if (reply)
        g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

int PrivateBus::ownerPid(const std::string& name) const {
    platform::GRef<GVariant> reply(askBus(address_, "GetConnectionUnixProcessID", name, "(u)"));
    guint32 pid = 0;
    // A failed call, as for a name nobody owns, leaves pid at 0.
    if (reply)
        g_variant_get(reply.get(), "(u)", &pid);
    return static_cast<int>(pid);
}

bool PrivateBus::waitUntilUnowned(const std::string& name) const {
    // Polls every 20 ms; each poll opens a new connection through askBus.
    auto deadline = std::chrono::steady_clock::now() + busWait;
    while (hasOwner(name)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// thread_ is declared after the context, loop, mutex and flags, so all of them exist before run
// starts on the new thread.
ServiceThread::ServiceThread(platform::fileproviderd::DomainHost& host, const std::string& busAddress)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)),
      thread_(&ServiceThread::run, this, std::ref(host), busAddress) {}

ServiceThread::~ServiceThread() {
    // The quit is queued on the service's context so the loop stops on its own thread. run then
    // destroys the BusService and returns, and only after the join are the loop and context
    // released.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void ServiceThread::run(platform::fileproviderd::DomainHost& host, std::string busAddress) {
    using platform::fileproviderd::BusService;
    // As the thread default, this context is where the BusService's bus sources attach, instead of
    // the global default context.
    g_main_context_push_thread_default(context_);
    {
        // The inner block destroys the service, giving up its name, while its context is still the
        // thread default.
        BusService service(host, platform::fileproviderd::DomainList::defaultFile(),
                           {.ready =
                                [this] {
                                    std::lock_guard lock(mutex_);
                                    ready_ = true;
                                    changed_.notify_all();
                                },
                            .ended =
                                [this](BusService::End how) {
                                    std::lock_guard lock(mutex_);
                                    ended_ = how;
                                    changed_.notify_all();
                                }},
                           busAddress);
        g_main_loop_run(loop_);
    }
    g_main_context_pop_thread_default(context_);
}

bool ServiceThread::waitReady() {
    std::unique_lock lock(mutex_);
    // Wakes on either flag; a service that has ended counts as not ready even if it was ready
    // first.
    changed_.wait_for(lock, busWait, [&] { return ready_ || ended_; });
    return ready_ && !ended_;
}

std::optional<platform::fileproviderd::BusService::End> ServiceThread::waitEnded() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, busWait, [&] { return ended_.has_value(); });
    return ended_;
}

QueueExecutor::QueueExecutor()
    : thread_([this] {
          std::unique_lock lock(mutex_);
          while (true) {
              // The loop leaves only when stopping and the queue is empty, so work queued before
              // destruction still runs.
              changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
              if (queue_.empty())
                  return;
              auto work = std::move(queue_.front());
              queue_.pop_front();
              // Unlocked while work runs, so the closure or another thread can queue more work
              // without deadlock.
              lock.unlock();
              work();
              lock.lock();
              ++ran_;
              changed_.notify_all();
          }
      }) {}

QueueExecutor::~QueueExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::function<void(std::function<void()>)> QueueExecutor::executor() {
    // The returned function captures this, so it must not be called after the QueueExecutor is
    // destroyed.
    return [this](std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
            ++queued_;
        }
        changed_.notify_all();
    };
}

void QueueExecutor::drain() {
    std::unique_lock lock(mutex_);
    // Snapshot of the count: work queued after this call is not waited for, and the wait ends
    // silently after busWait. With 3 queued and 1 run, it waits until ran_ reaches 3.
    int target = queued_;
    changed_.wait_for(lock, busWait, [&] { return ran_ >= target; });
}

int QueueExecutor::ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
}

std::exception_ptr await(const std::function<void(platform::FileProviderManager::Completion)>& request) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::exception_ptr> error;
    };
    // Answer is shared with the completion, so a completion arriving after the timeout still
    // writes to live state.
    auto answer = std::make_shared<Answer>();
    request([answer](std::exception_ptr e) {
        std::lock_guard lock(answer->mutex);
        // Only the first answer is kept; a null exception_ptr still fills the optional, so success
        // counts as an answer.
        if (!answer->error)
            answer->error = e;
        answer->done.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    if (!answer->done.wait_for(lock, busWait, [&] { return answer->error.has_value(); })) {
        ADD_FAILURE() << "no answer within " << busWait.count() << " s";
        return std::make_exception_ptr(std::runtime_error("no answer"));
    }
    return *answer->error;
}

} // namespace pandrel::test
