/*
 * Supplies the current time through a replaceable source. Clock::set installs a function under a
 * mutex, and Clock::now calls that function when one is set, or otherwise converts the system
 * clock's Unix seconds to a Date.
 */
#include "platform/core/Date.h"

#include <chrono>
#include <mutex>

namespace platform {
namespace {

std::mutex sourceMutex;
Clock::Source& source() {
    static Clock::Source s;
    return s;
}

Date systemNow() {
    using namespace std::chrono;
    auto since = duration_cast<duration<double>>(system_clock::now().time_since_epoch());
    return Date::fromUnix(since.count());
}

} // namespace

Date Date::now() {
    return Clock::now();
}

void Clock::set(Source s) {
    std::lock_guard lock(sourceMutex);
    source() = std::move(s);
}

Date Clock::now() {
    std::unique_lock lock(sourceMutex);
    if (auto s = source()) {
        // The mutex is released before the call, and `s` is a copy, so a source may itself call
        // Clock::set without deadlocking.
        lock.unlock();
        return s();
    }
    return systemNow();
}

} // namespace platform
