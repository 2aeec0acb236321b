#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

// An unstructured task: a body run on a thread of its own, with a cancellation flag that its
// children inherit and that blocking calls (HTTP transfers, sleeps) honour.
class Task {
public:
    // Starts `body` at once. The task is a child of the calling task, if any: cancelling the
    // parent cancels it too.
    static Task spawn(std::function<void()> body);

    Task() = default;

    void cancel() const;
    bool isFinished() const;
    // Waits until the body has returned; rethrows what it threw.
    void wait() const;

    // Whether the task the caller runs on (or any of its parents) has been cancelled.
    static bool isCancelled();
    // Sleeps on a monotonic clock; returns false early when the calling task is cancelled.
    static bool sleep(std::chrono::steady_clock::duration duration);

    struct State;

private:
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace platform
