/*
 * Checks MainThread::run: with no executor installed the work runs at once on the caller; with one
 * installed, run hands the work over, blocks until it has run and rethrows what it threw.
 */
#include "platform/desktop/MainThread.h"

#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace platform {
namespace {

TEST(MainThreadTest, RunsOnTheCallerWithoutAnExecutor) {
    std::thread::id ran;
    MainThread::run([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(MainThreadTest, WaitsForTheWorkOnTheMainThreadAndPassesItsErrorOn) {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    // This executor only queues the work; nothing runs until mainLoop takes it off the queue on
    // the test's own thread.
    MainThread::install([&](std::function<void()> work) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
    });
    // Polls the queue without sleeping until the given number of items have run.
    auto mainLoop = [&](int items) {
        for (int done = 0; done < items;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex);
                if (!queue.empty()) {
                    work = std::move(queue.front());
                    queue.pop_front();
                }
            }
            if (work) {
                work();
                ++done;
            }
        }
    };
    std::thread::id ran;
    auto worker = std::async(std::launch::async, [&] {
        MainThread::run([&] { ran = std::this_thread::get_id(); });
        MainThread::run([] { throw std::runtime_error("clipboard"); });
    });
    // Two items, one for each run call the worker makes.
    mainLoop(2);
    // get rethrows the error the second item threw on this thread, which run passed back to the
    // worker.
    EXPECT_THROW(worker.get(), std::runtime_error);
    EXPECT_EQ(ran, std::this_thread::get_id());

    MainThread::install([](std::function<void()>) {}); // a main thread that is shutting down
    // The work is dropped unrun, and run is expected to fail with std::future_error rather than
    // block forever.
    EXPECT_THROW(MainThread::run([] {}), std::future_error);
    // Removing the executor makes later calls run on the caller again.
    MainThread::install(nullptr);
}

} // namespace
} // namespace platform
