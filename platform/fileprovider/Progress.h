#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

// How far an operation has come, in units of its own choosing: the provider returns one from each
// operation and updates it from the task that does the work, while the system reads it and may ask
// for cancellation. Every member may be used from any thread. A plain progress has no units.
class Progress {
public:
    Progress() = default;
    explicit Progress(std::int64_t totalUnitCount) : total_(totalUnitCount) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::int64_t totalUnitCount() const { return total_; }
    void setTotalUnitCount(std::int64_t count) { total_ = count; }
    std::int64_t completedUnitCount() const { return completed_; }
    void setCompletedUnitCount(std::int64_t count) { completed_ = count; }

    // Asks the operation to stop: runs its cancellation handler, once. An operation without one
    // simply runs to its end.
    void cancel() {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            handler = std::move(handler_);
            handler_ = nullptr;
        }
        if (handler)
            handler();
    }
    bool isCancelled() const { return cancelled_; }
    // What cancel() runs, on the thread that cancels; set on a progress already cancelled, it runs
    // at once.
    void setCancellationHandler(std::function<void()> handler) {
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_) {
                handler_ = std::move(handler);
                return;
            }
        }
        if (handler)
            handler();
    }

private:
    std::atomic<std::int64_t> total_ = 0;
    std::atomic<std::int64_t> completed_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::mutex mutex_;
    std::function<void()> handler_;
};

} // namespace platform
