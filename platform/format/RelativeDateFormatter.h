#pragma once

#include "platform/core/Date.h"

#include <string>

namespace platform {

// A date relative to another, unit names written out ("2 hours ago", "in 3 days"), in the default
// locale, calendar and time zone (ICU's defaults).
//
// The unit is the largest calendar unit (year, month, week, day, hour, minute, second) in which the
// two dates differ by a whole non-zero count; that count is shown, truncated toward zero, so two
// hours and fifty minutes ago reads "2 hours ago". Dates less than a second apart read
// "in 0 seconds".
struct RelativeDateFormatter {
    static std::string string(Date date, Date relativeTo);
};

} // namespace platform
