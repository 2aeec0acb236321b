#pragma once

#include <compare>
#include <functional>

namespace platform {

// A point in time: seconds since 2001-01-01T00:00:00Z, the reference date of the desktop platform
// whose stored forms (session JSON) this program keeps.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr double unixOffset = 978307200; // 1970-01-01 to 2001-01-01, in seconds

    static Date now();
    static constexpr Date distantFuture() { return Date{63113904000.0}; } // 4001-01-01T00:00:00Z
    static constexpr Date fromUnix(double seconds) { return Date{seconds - unixOffset}; }
    constexpr double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

// "Now" as the program reads it. Tests set a fixed time; nullptr returns to the system clock.
class Clock {
public:
    using Source = std::function<Date()>;
    static void set(Source source);
    static Date now();
};

} // namespace platform

template <>
struct std::hash<platform::Date> {
    size_t operator()(const platform::Date& d) const noexcept {
        return std::hash<double>()(d.secondsSinceReferenceDate + 0.0);
    }
};
