#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Byte counts as the desktop shows file sizes, in the default locale (ICU's default).
//
// Decimal units (1 KB = 1000 bytes). Below 1000 the count is written in bytes with the unit's full
// name ("1 byte", "999 bytes"); above, in the largest of KB, MB, GB, TB, PB that keeps the rounded
// number below 1000 (PB at most), with no decimals for KB, one for MB and two from GB on, trailing
// zeros dropped and halves rounded up ("1 KB", "12.3 MB", "1.25 GB"). Zero is "Zero KB" in
// English, as the platform writes it. English also gets "KB" where CLDR writes "kB".
struct ByteCountFormatter {
    static std::string string(std::int64_t byteCount);
};

} // namespace platform
