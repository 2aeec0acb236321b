/*
 * Checks the Task pool and its cancellation. A burst of tasks must stay within
 * Task::maximumThreads threads, and parents that wait for children must not deadlock a full pool.
 * Cancelling a parent reaches its child tasks but not tasks it spawned, a TaskScope cancels its
 * own tasks and any added later, and wait rethrows what a body threw. Gate holds tasks until the
 * test opens it, and awaitWaiting tells the test how many tasks have arrived.
 */
#include "platform/task/Task.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// On Linux, /proc/self/task has one entry per thread of the process.
std::size_t processThreads() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, {}));
}

// A gate that tasks wait at until the test opens it.
class Gate {
public:
    // The arrival is counted and announced before blocking, so awaitWaiting can see it; the task
    // then waits until open is called.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Returns false after 30 seconds if fewer tasks have arrived, so a test fails instead of
    // hanging.
    bool awaitWaiting(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return waiting_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t waiting_ = 0;
    bool open_ = false;
};

TEST(TaskTest, ABurstRunsOnABoundedNumberOfThreads) {
    // 2000 tasks each block at the gate, so once maximumThreads of them wait, every pool thread is
    // busy and the rest stay queued.
    constexpr std::size_t burst = 2'000;
    const auto before = processThreads();
    Gate gate;
    std::atomic<std::size_t> done{0};
    std::vector<Task> tasks;
    for (std::size_t i = 0; i < burst; ++i)
        tasks.push_back(Task::spawn([&] {
            gate.pass();
            ++done;
        }));
    ASSERT_TRUE(gate.awaitWaiting(Task::maximumThreads));
    EXPECT_LE(processThreads(), before + Task::maximumThreads);
    EXPECT_EQ(Task::poolThreads(), Task::maximumThreads);
    // Opening the gate releases the blocked tasks and lets the queued ones run through it.
    gate.open();
    for (const auto& t : tasks)
        t.wait();
    EXPECT_EQ(done.load(), burst);
}

TEST(TaskTest, TasksWaitingForTheirChildrenNeverDeadlockAFullPool) {
    // More parents than threads, each waiting for children that wait for children of their own.
    std::atomic<int> leaves{0};
    auto leaf = [&] { ++leaves; };
    auto middle = [&] {
        auto a = Task::child(leaf), b = Task::child(leaf);
        a.wait();
        b.wait();
    };
    std::vector<Task> parents;
    for (std::size_t i = 0; i < 4 * Task::maximumThreads; ++i)
        parents.push_back(Task::spawn([&] {
            auto a = Task::child(middle), b = Task::child(middle);
            a.wait();
            b.wait();
        }));
    for (const auto& p : parents)
        p.wait();
    // Each parent has 2 middle children with 2 leaves each, which makes 4 leaves per parent; 4 ×
    // maximumThreads parents give 16 × maximumThreads leaves.
    EXPECT_EQ(leaves.load(), static_cast<int>(16 * Task::maximumThreads));
}

TEST(TaskTest, OnlyChildTasksAreCancelledWithTheirParent) {
    Gate started;
    std::atomic<bool> spawnedCancelled{false}, childCancelled{false};
    Task spawned, child;
    auto parent = Task::spawn([&] {
        auto watch = [&](std::atomic<bool>& cancelled) {
            return [&] {
                started.pass();
                // A false result from sleep is taken to mean the sleep was cut short by
                // cancellation.
                cancelled = !Task::sleep(30s);
            };
        };
        spawned = Task::spawn(watch(spawnedCancelled));
        child = Task::child(watch(childCancelled));
        // Both watchers must reach the gate before the parent starts its own long sleep.
        ASSERT_TRUE(started.awaitWaiting(2));
        // Cancelling the parent ends this sleep early; the parent then waits for its child.
        Task::sleep(30s);
        child.wait();
    });
    ASSERT_TRUE(started.awaitWaiting(2));
    started.open();
    parent.cancel();
    parent.wait();
    // The child was cancelled along with its parent.
    EXPECT_TRUE(childCancelled);
    EXPECT_FALSE(spawnedCancelled); // it sleeps on, an unstructured task of its own
    spawned.cancel();
    spawned.wait();
    EXPECT_TRUE(spawnedCancelled); // by its own cancel only
}

TEST(TaskTest, AScopeCancelsItsTasksAndThoseStillToCome) {
    TaskScope scope;
    std::atomic<bool> woke{false};
    // Only sleeper belongs to the scope; outside must not be affected by the scope's cancel.
    auto sleeper = Task::spawn([&] { woke = !Task::sleep(30s); }, scope);
    auto outside = Task::spawn([] {});
    const auto start = std::chrono::steady_clock::now();
    scope.cancel();
    sleeper.wait();
    EXPECT_TRUE(woke);
    // Cancellation woke the 30-second sleep, well before it would have ended by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(scope.isCancelled());

    std::atomic<bool> late{false};
    // A task added to a scope that is already cancelled starts out cancelled; one with no scope
    // does not.
    Task::spawn([&] { late = Task::isCancelled(); }, scope).wait();
    EXPECT_TRUE(late);
    Task::spawn([&] { late = Task::isCancelled(); }).wait();
    EXPECT_FALSE(late);
    outside.wait();
}

TEST(TaskTest, WaitRethrowsWhatTheBodyThrew) {
    auto task = Task::spawn([] { throw std::runtime_error("no"); });
    EXPECT_THROW(task.wait(), std::runtime_error);
    // A task that threw still counts as finished.
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(Task::isCancelled()); // outside any task
}

} // namespace
} // namespace platform
