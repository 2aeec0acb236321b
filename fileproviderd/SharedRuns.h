#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <unordered_map>

namespace platform::fileproviderd {

// Runs of a piece of work that callers share: a caller that comes while a run for the same key is
// going waits for it and gets its outcome instead of starting another (one download of a file for
// every program that opens it at once).
template <class Key>
class SharedRuns {
public:
    // Runs `work`, or waits for the run already going; rethrows what the run threw.
    void run(const Key& key, const std::function<void()>& work) {
        std::unique_lock lock(mutex_);
        if (auto going = runs_.find(key); going != runs_.end()) {
            auto outcome = going->second;
            lock.unlock();
            outcome.get();
            return;
        }
        std::promise<void> promise;
        runs_.emplace(key, promise.get_future().share());
        lock.unlock();
        try {
            work();
            promise.set_value();
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        lock.lock();
        auto outcome = runs_.at(key);
        runs_.erase(key);
        lock.unlock();
        outcome.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<Key, std::shared_future<void>> runs_;
};

} // namespace platform::fileproviderd
