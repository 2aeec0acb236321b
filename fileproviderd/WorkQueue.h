#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::fileproviderd {

// A few threads that run posted jobs in the order of their due times. Stopping drops the jobs not
// started and waits for the running ones.
class WorkQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit WorkQueue(unsigned threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job, Clock::duration delay = {});
    void stop();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::multimap<Clock::time_point, std::function<void()>> jobs_;
    bool stopped_ = false;
    std::vector<std::jthread> threads_;
};

} // namespace platform::fileproviderd
