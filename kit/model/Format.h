#pragma once

#include "platform/core/Date.h"

#include <cstdint>
#include <string>

namespace tovik {

// Display text for the panel's transfer rows, in the user's locale.
struct Format {
    // A byte count as the desktop writes file sizes ("999 bytes", "1 KB", "12.3 MB").
    static std::string bytes(std::int64_t count);
    // `date` seen from `now`, unit names written out ("2 hours ago", "in 3 days").
    static std::string relative(platform::Date date, platform::Date now);
};

} // namespace tovik
