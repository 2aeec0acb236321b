#include "platform/task/TaskPool.h"

#include "platform/task/Task.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

constexpr std::chrono::seconds idleTimeout{5};

} // namespace

TaskPool& TaskPool::shared() {
    static const auto pool = std::make_shared<TaskPool>(Task::maximumThreads);
    return *pool;
}

void TaskPool::submit(std::shared_ptr<Work> work) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(work));
    if (idle_ > 0) {
        --idle_;
        ++wakeups_;
        wake_.notify_one();
        return;
    }
    if (threads_ == limit_)
        return; // the first thread that becomes free takes it
    ++threads_;
    try {
        std::thread([self = shared_from_this()] { self->serve(); }).detach();
    } catch (...) {
        // Busy threads take the work in time; with none, nothing would ever run it.
        if (--threads_ == 0) {
            queue_.pop_back();
            throw;
        }
    }
}

std::size_t TaskPool::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void TaskPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work->run();
            work.reset();
            lock.lock();
            continue;
        }
        ++idle_;
        if (wake_.wait_for(lock, idleTimeout, [&] { return wakeups_ > 0; })) {
            --wakeups_; // the submit that woke us counted us out of idle_
            continue;
        }
        --idle_;
        --threads_;
        return;
    }
}

} // namespace platform
