#pragma once

#include "fileproviderd/Interruption.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::fileproviderd {

// Runs of a piece of work that callers share: a caller that comes while a run for the same key is
// going waits for it and gets its outcome instead of starting another (one download of a file for
// every program that opens it at once). Each run has a thread of its own, so that a caller whose
// work is interrupted stops waiting (EINTR) while the run goes on for the others; once nobody
// waits for it, the run is interrupted too.
template <class Key>
class SharedRuns {
public:
    SharedRuns() = default;
    // Interrupts the runs still going and waits for them to end.
    ~SharedRuns();
    SharedRuns(const SharedRuns&) = delete;
    SharedRuns& operator=(const SharedRuns&) = delete;

    // Runs `work`, or waits for the run already going; rethrows what the run threw.
    void run(const Key& key, std::function<void()> work);

private:
    struct Run {
        Interruption interruption;
        int waiting = 0;
        bool done = false;
        std::exception_ptr error;
    };

    void start(const Key& key, const std::shared_ptr<Run>& run, std::function<void()> work);
    void finish(const Key& key, const std::shared_ptr<Run>& run, std::exception_ptr error);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<Key, std::shared_ptr<Run>> runs_;
    int threads_ = 0;
};

template <class Key>
SharedRuns<Key>::~SharedRuns() {
    std::unique_lock lock(mutex_);
    auto going = runs_;
    lock.unlock();
    for (const auto& [key, run] : going)
        run->interruption.interrupt();
    lock.lock();
    changed_.wait(lock, [&] { return threads_ == 0; });
}

template <class Key>
void SharedRuns<Key>::run(const Key& key, std::function<void()> work) {
    // Made before the lock is taken and gone after it is let go, since its stop takes the lock.
    bool interrupted = false;
    auto hook = Interruption::onInterrupt([&] {
        std::lock_guard lock(mutex_);
        interrupted = true;
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    auto& slot = runs_[key];
    if (!slot) {
        slot = std::make_shared<Run>();
        start(key, slot, std::move(work));
    }
    auto run = slot;
    ++run->waiting;
    changed_.wait(lock, [&] { return run->done || interrupted; });
    --run->waiting;
    if (run->done) {
        auto error = run->error;
        lock.unlock();
        if (error)
            std::rethrow_exception(error);
        return;
    }
    // Interrupted: the others go on waiting; without others, a later caller starts afresh.
    const bool last = run->waiting == 0;
    if (last)
        runs_.erase(key);
    lock.unlock();
    if (last)
        run->interruption.interrupt();
    throw Interruption::error();
}

template <class Key>
void SharedRuns<Key>::start(const Key& key, const std::shared_ptr<Run>& run, std::function<void()> work) {
    try {
        std::thread([this, key, run, work = std::move(work)]() mutable {
            std::exception_ptr error;
            {
                Interruption::Scope scope(run->interruption);
                try {
                    std::exchange(work, nullptr)();
                } catch (...) {
                    error = std::current_exception();
                }
            }
            finish(key, run, error);
        }).detach();
    } catch (...) {
        runs_.erase(key);
        throw;
    }
    ++threads_;
}

template <class Key>
void SharedRuns<Key>::finish(const Key& key, const std::shared_ptr<Run>& run, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    run->done = true;
    run->error = std::move(error);
    if (auto found = runs_.find(key); found != runs_.end() && found->second == run)
        runs_.erase(found);
    --threads_;
    changed_.notify_all();
}

} // namespace platform::fileproviderd
