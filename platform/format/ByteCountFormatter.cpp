/*
 * string() writes counts under 1000 in bytes; larger ones it divides by 1000 step by step through
 * the unit table until the value, rounded as it will be shown, is below 1000. format() then runs
 * ICU's NumberFormatter with at most that unit's decimals and halves rounded up, and for English
 * kilobytes rewrites only the unit field.
 */
#include "platform/format/ByteCountFormatter.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unicode/numberformatter.h>

namespace platform {
namespace {

// measure points to ICU's static unit getter; fractionDigits is the most decimals shown in that
// unit.
struct Unit {
    icu::MeasureUnit (*measure)();
    int fractionDigits;
};

// KB to PB. An exabyte has no short name in CLDR, and PB reaches the largest 64-bit count.
const std::array<Unit, 5> units{{
    {icu::MeasureUnit::getKilobyte, 0},
    {icu::MeasureUnit::getMegabyte, 1},
    {icu::MeasureUnit::getGigabyte, 2},
    {icu::MeasureUnit::getTerabyte, 2},
    {icu::MeasureUnit::getPetabyte, 2},
}};

bool english() {
    return std::strcmp(icu::Locale::getDefault().getLanguage(), "en") == 0;
}

// Any failing ICU step leaves status failed, and the result is then an empty string.
std::string format(double value, const icu::MeasureUnit& unit, UNumberUnitWidth width, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                         .unit(unit)
                         .unitWidth(width)
                         .precision(icu::number::Precision::maxFraction(fractionDigits))
                         .roundingMode(UNUM_ROUND_HALFUP)
                         .formatDouble(value, status);
    icu::UnicodeString text = formatted.toString(status);
    // The unit is found by its field position, so only the unit text is swapped, never digits or
    // other text.
    if (std::strcmp(unit.getSubtype(), "kilobyte") == 0 && english()) {
        icu::ConstrainedFieldPosition field;
        field.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_MEASURE_UNIT_FIELD);
        if (formatted.nextPosition(field, status) &&
            text.tempSubStringBetween(field.getStart(), field.getLimit()) == u"kB")
            text.replace(field.getStart(), field.getLimit() - field.getStart(), u"KB");
    }
    std::string out;
    if (U_SUCCESS(status))
        text.toUTF8String(out);
    return out;
}

// Rounds as the output will: 999.96 MB with one digit becomes 1000.0, not below 1000, so GB is
// chosen and it shows as "1 GB".
bool roundsBelowThousand(double magnitude, int fractionDigits) {
    double scale = std::pow(10.0, fractionDigits);
    return std::round(magnitude * scale) / scale < 1000;
}

} // namespace

std::string ByteCountFormatter::string(std::int64_t byteCount) {
    // Outside English, zero falls through and is formatted as 0 in the locale's KB.
    if (byteCount == 0 && english())
        return "Zero KB";
    double count = static_cast<double>(byteCount);
    // Uses the magnitude, so -500 gives "-500 bytes".
    if (byteCount != 0 && std::abs(count) < 1000)
        return format(count, icu::MeasureUnit::getByte(), UNUM_UNIT_WIDTH_FULL_NAME, 0);
    double value = count / 1000;
    std::size_t i = 0;
    // 1,234,567 bytes: 1234.567 KB rounds to 1235, not below 1000, so 1.234567 MB rounds to 1.2
    // and gives "1.2 MB"; the last unit is taken whatever its size.
    while (i + 1 < units.size() && !roundsBelowThousand(std::abs(value), units[i].fractionDigits)) {
        value /= 1000;
        ++i;
    }
    return format(value, units[i].measure(), UNUM_UNIT_WIDTH_SHORT, units[i].fractionDigits);
}

} // namespace platform
