/*
 * string() sets an ICU calendar to relativeTo and asks it for the difference to date in each unit
 * from year down. Each difference also moves the calendar on by that count, so the first non-zero
 * one names the distance, truncated. A failing ICU step yields an empty string.
 */
#include "platform/format/RelativeDateFormatter.h"

#include <array>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>

namespace platform {
namespace {

struct Unit {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
};

// Largest first: the first that differs by a whole count names the distance.
const std::array<Unit, 7> units{{
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
    {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
    {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
    {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
}};

// ICU counts milliseconds since the epoch.
UDate icuDate(Date d) {
    return d.unixSeconds() * 1000.0;
}

} // namespace

std::string RelativeDateFormatter::string(Date date, Date relativeTo) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return {};
    calendar->setTime(icuDate(relativeTo), status);
    // If every unit differs by zero, second with count 0 is used.
    Unit chosen = units.back();
    int32_t count = 0;
    // Each difference also moves the calendar on by that count, leaving the rest for smaller units.
    for (const Unit& u : units) {
        // The sign follows direction: relativeTo 12:00 and date 09:10 give 0 for year through day,
        // then -2 hours, written "2 hours ago".
        count = calendar->fieldDifference(icuDate(date), u.field, status);
        if (U_FAILURE(status))
            return {};
        if (count != 0) {
            chosen = u;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.formatNumeric(count, chosen.unit, text, status);
    std::string out;
    if (U_SUCCESS(status))
        text.toUTF8String(out);
    return out;
}

} // namespace platform
