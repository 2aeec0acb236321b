#include "platform/task/Task.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

struct Task::State {
    std::shared_ptr<State> parent;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr error;

    bool isCancelled() const {
        for (const State* s = this; s; s = s->parent.get())
            if (s->cancelled.load(std::memory_order_relaxed))
                return true;
        return false;
    }
};

namespace {

thread_local std::shared_ptr<Task::State> current;

// Wakes every sleeper so that it can look at its cancellation flag.
std::mutex sleepMutex;
std::condition_variable sleepers;

} // namespace

Task Task::spawn(std::function<void()> body) {
    auto state = std::make_shared<State>();
    state->parent = current;
    std::thread([state, body = std::move(body)] {
        current = state;
        std::exception_ptr error;
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
        current.reset();
        std::lock_guard lock(state->mutex);
        state->error = error;
        state->finished = true;
        state->changed.notify_all();
    }).detach();
    return Task(state);
}

void Task::cancel() const {
    if (!state_)
        return;
    state_->cancelled = true;
    std::lock_guard lock(sleepMutex);
    sleepers.notify_all();
}

bool Task::isFinished() const {
    if (!state_)
        return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

void Task::wait() const {
    if (!state_)
        return;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->finished; });
    if (state_->error)
        std::rethrow_exception(state_->error);
}

bool Task::isCancelled() {
    return current && current->isCancelled();
}

bool Task::sleep(std::chrono::steady_clock::duration duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(sleepMutex);
    while (!isCancelled()) {
        if (sleepers.wait_until(lock, until) == std::cv_status::timeout)
            return !isCancelled();
    }
    return false;
}

} // namespace platform
