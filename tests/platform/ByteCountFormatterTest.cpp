/*
 * Checks ByteCountFormatter::string under a default locale that DefaultLocale sets for the scope
 * of each test. The English cases show decimal units of 1000, rounding half up at each step (1499
 * gives 1 KB, 1500 gives 2 KB, 999,500 gives 1 MB), more digits as the unit grows (12.3 MB, 1.25
 * GB), and zero written as the word Zero KB.
 */
#include "platform/format/ByteCountFormatter.h"

#include "tests/support/DefaultLocale.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using pandrel::test::DefaultLocale;

TEST(ByteCountFormatterTest, FileSizesInEnglish) {
    DefaultLocale english("en_US");
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {2'000'000, "2 MB"},
        {12'345'678, "12.3 MB"},
        {1'250'000'000, "1.25 GB"},
        {3'000'000'000'000, "3 TB"},
        {INT64_MAX, "9,223.37 PB"},
        {-1500, "-2 KB"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(ByteCountFormatter::string(count), text) << count;
}

TEST(ByteCountFormatterTest, OtherLocalesKeepTheirOwnWords) {
    DefaultLocale german("de_DE");
    EXPECT_EQ(ByteCountFormatter::string(1), "1\u00a0Byte"); // a no-break space, as German sets it
    // German writes a comma as its decimal separator and a lowercase kB.
    EXPECT_EQ(ByteCountFormatter::string(12'345'678), "12,3 MB");
    EXPECT_EQ(ByteCountFormatter::string(0), "0 kB");
}

} // namespace
} // namespace platform
