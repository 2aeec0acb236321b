/*
 * Reads the wall clock in milliseconds and formats such a time as UTC text with milliseconds.
 */
#include "devservice/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pandrel::devservice {

Clock::Millis Clock::now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Clock::text(Millis at) {
    // Whole seconds go to gmtime_r, which is thread-safe unlike gmtime, and the remainder becomes
    // the fraction: at 1250 gives second 1 and ".250".
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(at % 1000));
    return buffer;
}

} // namespace pandrel::devservice
