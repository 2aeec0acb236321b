/*
 * Runs posted jobs on a fixed set of threads, earliest due time first. Each job sits in a multimap
 * keyed by the time it is due, and each thread's run loop waits on the condition variable until
 * the first job is due, then takes it out and runs it. Once stop has run, post ignores new jobs.
 */
#include "fileproviderd/WorkQueue.h"

#include "platform/log/Log.h"

namespace platform::fileproviderd {

WorkQueue::WorkQueue(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this](std::stop_token stop) { run(stop); });
}

WorkQueue::~WorkQueue() {
    stop();
}

void WorkQueue::post(std::function<void()> job, Clock::duration delay) {
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    jobs_.emplace(Clock::now() + delay, std::move(job));
    changed_.notify_one();
}

void WorkQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    for (auto& thread : threads_)
        thread.request_stop();
    changed_.notify_all();
    threads_.clear(); // joins
}

void WorkQueue::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (jobs_.empty()) {
            changed_.wait(lock, stop, [&] { return !jobs_.empty(); });
            continue;
        }
        auto due = jobs_.begin()->first;
        if (Clock::now() < due) {
            // The predicate ends the wait early only for a job due before this one: if the first
            // job is due in a minute and a job is posted with no delay, the loop wakes and reads
            // the front again.
            changed_.wait_until(lock, stop, due,
                                [&] { return !jobs_.empty() && jobs_.begin()->first < due; });
            continue;
        }
        auto job = std::move(jobs_.begin()->second);
        jobs_.erase(jobs_.begin());
        // The lock is released while the job runs, so other threads can post and take jobs; an
        // exception from a job is logged and the thread goes on.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            Log::line(std::string("Pandrel: background work failed: ") + e.what());
        } catch (...) {
            Log::line("Pandrel: background work failed");
        }
        lock.lock();
    }
}

} // namespace platform::fileproviderd
