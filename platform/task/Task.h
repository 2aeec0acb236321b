#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

class TaskScope;

// A body run on the process's task pool, with a cancellation flag that blocking calls (HTTP
// transfers, sleeps) honour.
//
// The pool holds at most maximumThreads threads, started as work arrives and ended after a few idle
// seconds; what finds them all busy waits in line. A task (or any thread) that waits for a task not
// started yet runs it itself, so a task waiting for its children never deadlocks the pool, however
// full it is.
class Task {
public:
    static constexpr std::size_t maximumThreads = 64;

    // An unstructured task: it inherits nothing from the caller, so it neither keeps the calling
    // task alive nor is cancelled with it. Throws std::system_error when the pool has no thread and
    // cannot start one.
    static Task spawn(std::function<void()> body);
    // An unstructured task that is cancelled with `scope` too.
    static Task spawn(std::function<void()> body, const TaskScope& scope);
    // A child task of the calling task: cancelled with it (outside a task, the same as spawn). The
    // parent waits for it before it returns.
    static Task child(std::function<void()> body);

    Task() = default;

    void cancel() const;
    bool isFinished() const;
    // Waits until the body has returned (running it here when it has not started); rethrows what
    // it threw.
    void wait() const;

    // Whether the task the caller runs on has been cancelled (directly, through its scope, or
    // through the parent of a child task).
    static bool isCancelled();
    // Sleeps on a monotonic clock; returns false early when the calling task is cancelled.
    static bool sleep(std::chrono::steady_clock::duration duration);

    // The threads of the pool at this moment.
    static std::size_t poolThreads();

    struct Cancellation;
    struct State;

private:
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
    static Task start(std::function<void()> body, std::shared_ptr<const Cancellation> parent);

    std::shared_ptr<State> state_;
};

// The tasks one owner started, cancelled together: cancel() cancels every task spawned in the
// scope, those spawned afterwards included. Copies share one scope.
class TaskScope {
public:
    TaskScope();

    void cancel() const;
    bool isCancelled() const;

private:
    friend class Task;
    std::shared_ptr<Task::Cancellation> flag_;
};

} // namespace platform
