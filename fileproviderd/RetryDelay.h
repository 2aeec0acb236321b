#pragma once

#include <algorithm>
#include <chrono>

namespace platform::fileproviderd {

// How long to wait before trying again what failed `failures` times in a row (at least once):
// 1 s, then twice as long each time, at most a minute.
inline std::chrono::seconds retryDelay(int failures) {
    using namespace std::chrono_literals;
    return std::min<std::chrono::seconds>(1s * (1 << (std::clamp(failures, 1, 7) - 1)), 60s);
}

} // namespace platform::fileproviderd
