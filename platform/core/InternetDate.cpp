/*
 * Parses strict RFC 3339 timestamps with a forward-only cursor, checks that the calendar and clock
 * fields are in range, and converts the result into a Date by way of days since 1970-01-01. The
 * caller chooses whether fractional seconds must appear or must not; either mismatch rejects the
 * text. The offset is subtracted, so the result is in UTC.
 */
#include "platform/core/InternetDate.h"

#include <cstdint>

namespace platform {
namespace {

// Walks the text left to right. A matching call advances past what it matched; a failing digits
// call may already have consumed some characters, but the parse stops at the first failure anyway.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    // Reads exactly `count` decimal digits into `out`, so "2024" gives 2024; it fails on a shorter
    // run or a non-digit.
    bool digits(int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9')
                return false;
            out = out * 10 + (s_[pos_++] - '0');
        }
        return true;
    }
    bool literal(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peekDigit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
    bool atEnd() const { return pos_ == s_.size(); }
    // At the end of the text it returns '\0' without advancing, and the offset sign check then
    // rejects that.
    char next() { return pos_ < s_.size() ? s_[pos_++] : '\0'; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12; the caller's range check runs first thanks to short-circuit evaluation.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Starts the year in March, so the leap day falls at its end; January and February count with
    // the previous year.
    y -= m <= 2;
    // Floor division, so negative years still land in the right 400-year era of 146097 days.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March 1 gives 0, and January 1 (m=1) gives
    // (153*10+2)/5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01. Tracing 1970-01-01: y=1969, era=4, yoe=369, doy=306,
    // doe=135080, and 584388+135080-719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<Date> parseInternetDate(std::string_view text, FractionalSeconds fraction) {
    Cursor c(text);
    int year, month, day, hour, minute, second;
    if (!c.digits(4, year) || !c.literal('-') || !c.digits(2, month) || !c.literal('-') ||
        !c.digits(2, day) || !c.literal('T') || !c.digits(2, hour) || !c.literal(':') ||
        !c.digits(2, minute) || !c.literal(':') || !c.digits(2, second))
        return std::nullopt;
    // Second 60 is rejected, so leap seconds do not parse.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    double frac = 0;
    bool hasFraction = c.literal('.');
    if (hasFraction) {
        if (!c.peekDigit())
            return std::nullopt;
        // Each further digit weighs a tenth of the one before: ".25" gives 0.2 + 0.05 = 0.25. A
        // dot followed by no digit is rejected.
        double scale = 0.1;
        while (c.peekDigit()) {
            frac += (c.next() - '0') * scale;
            scale /= 10;
        }
    }
    // Rejects a fraction when it is forbidden, and its absence when it is required.
    if (hasFraction != (fraction == FractionalSeconds::required))
        return std::nullopt;

    int offset = 0;
    if (!c.literal('Z')) {
        char sign = c.next();
        int oh, om;
        if ((sign != '+' && sign != '-') || !c.digits(2, oh) || !c.literal(':') || !c.digits(2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // "+02:00" gives 7200 seconds; subtracting that below turns 14:30:45+02:00 into 12:30:45Z.
        offset = (oh * 60 + om) * 60 * (sign == '-' ? -1 : 1);
    }
    // Any trailing character, such as a space or a second offset, rejects the text.
    if (!c.atEnd())
        return std::nullopt;

    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // `days` is 64-bit, so the whole sum is computed in 64 bits before it becomes a double.
    double seconds = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offset) + frac;
    return Date::fromUnix(seconds);
}

} // namespace platform
