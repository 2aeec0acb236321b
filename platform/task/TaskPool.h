#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {

// The threads that run tasks: at most `limit`, started when work finds none idle and ended after
// some idle seconds. Each thread keeps the pool alive, so the pool outlives its last user.
class TaskPool : public std::enable_shared_from_this<TaskPool> {
public:
    struct Work {
        virtual ~Work() = default;
        virtual void run() = 0;
    };

    explicit TaskPool(std::size_t limit) : limit_(limit) {}

    // The pool of the process.
    static TaskPool& shared();

    // Queues `work`; it runs on an idle thread, a new one, or the first that becomes free. Throws
    // std::system_error when no thread runs and none can start.
    void submit(std::shared_ptr<Work> work);
    std::size_t threads() const;

private:
    void serve();

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Work>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;    // threads waiting that no submit has woken yet
    std::size_t wakeups_ = 0; // wakes given that no thread has taken yet
};

} // namespace platform
