#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <system_error>

namespace platform::fileproviderd {

// Whether the work a thread does for someone is still wanted: a handler's request that the kernel
// gave up on (its caller got a signal), or a shared run that nobody waits for any more. Once it is
// interrupted, the work's waits (on the provider, on a shared run, on an item's lock) end with
// EINTR and what they waited for is cancelled. A thread makes an interruption its own with a
// Scope; threads without one (uploads, passes) wait to the end.
class Interruption {
public:
    // `watch` is called on the owning thread when the first hook comes (true) and after the last
    // one went (false): a handler listens for the kernel's interrupt only while it waits.
    using Watch = std::function<void(Interruption&, bool)>;

    explicit Interruption(Watch watch = {}) : watch_(std::move(watch)) {}
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Runs the hooks' stops, once; from any thread.
    void interrupt();

    // The calling thread's interruption while the scope lives.
    class Scope {
    public:
        explicit Scope(Interruption& interruption);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Interruption* outer_;
    };

    class Hook {
    public:
        Hook(Interruption* owner, std::function<void()> stop);
        ~Hook();
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        Interruption* owner_;
        std::list<std::function<void()>>::iterator stop_;
    };
    // While the hook lives, `stop` runs when the calling thread's work is interrupted (at once
    // when it already is), on the thread that interrupts it. It ends the wait; it must not take a
    // lock that the waiting thread holds while the hook goes.
    [[nodiscard]] static Hook onInterrupt(std::function<void()> stop);
    // What an interrupted wait throws: std::system_error EINTR.
    static std::system_error error();

private:
    Watch watch_;
    std::mutex mutex_;
    bool interrupted_ = false;
    std::list<std::function<void()>> stops_;
    int hooks_ = 0; // only the owning thread makes hooks
};

} // namespace platform::fileproviderd
