#pragma once

#include <cstdint>
#include <string>

namespace pandrel::devservice {

// Points in time as milliseconds since 1970, and their RFC 3339 text in UTC.
struct Clock {
    using Millis = std::int64_t;

    static Millis now();
    static std::string text(Millis at); // 2024-05-01T12:30:45.250Z
};

} // namespace pandrel::devservice
