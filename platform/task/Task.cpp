#include "platform/task/Task.h"

#include "platform/task/TaskPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform {

// One flag of a chain that ends at a scope or at a task without a parent. Only child tasks, which
// their parents wait for, lengthen a chain, so no chain grows with the number of tasks spawned.
struct Task::Cancellation {
    std::atomic<bool> set{false};
    std::shared_ptr<const Cancellation> parent;

    bool isSet() const {
        for (const Cancellation* c = this; c; c = c->parent.get())
            if (c->set.load(std::memory_order_relaxed))
                return true;
        return false;
    }
};

namespace {

thread_local std::shared_ptr<const Task::Cancellation> current;

// Wakes every sleeper so that it can look at its cancellation flag.
std::mutex sleepMutex;
std::condition_variable sleepers;

void wakeSleepers() {
    std::lock_guard lock(sleepMutex);
    sleepers.notify_all();
}

} // namespace

struct Task::State : TaskPool::Work {
    std::function<void()> body;
    std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
    std::atomic<bool> claimed{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr error;

    // Runs the body on this thread, unless another thread has taken it already.
    void run() override {
        if (claimed.exchange(true))
            return;
        auto outer = std::exchange(current, cancellation);
        std::exception_ptr failure;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        body = nullptr; // what it holds goes now, not when the last handle does
        current = std::move(outer);
        std::lock_guard lock(mutex);
        error = failure;
        finished = true;
        changed.notify_all();
    }
};

Task Task::start(std::function<void()> body, std::shared_ptr<const Cancellation> parent) {
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    state->cancellation->parent = std::move(parent);
    TaskPool::shared().submit(state);
    return Task(std::move(state));
}

Task Task::spawn(std::function<void()> body) {
    return start(std::move(body), nullptr);
}

Task Task::spawn(std::function<void()> body, const TaskScope& scope) {
    return start(std::move(body), scope.flag_);
}

Task Task::child(std::function<void()> body) {
    return start(std::move(body), current);
}

void Task::cancel() const {
    if (!state_)
        return;
    state_->cancellation->set = true;
    wakeSleepers();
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
    state_->run();
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->finished; });
    if (state_->error)
        std::rethrow_exception(state_->error);
}

bool Task::isCancelled() {
    return current && current->isSet();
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

std::size_t Task::poolThreads() {
    return TaskPool::shared().threads();
}

TaskScope::TaskScope() : flag_(std::make_shared<Task::Cancellation>()) {}

void TaskScope::cancel() const {
    flag_->set = true;
    wakeSleepers();
}

bool TaskScope::isCancelled() const {
    return flag_->isSet();
}

} // namespace platform
