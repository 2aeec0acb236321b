/*
 * Checks that RelativeDateFormatter::string phrases a date against a reference date by the largest
 * unit that differs, in the default locale that DefaultLocale sets.
 */
#include "platform/format/RelativeDateFormatter.h"

#include "tests/support/DefaultLocale.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using pandrel::test::DefaultLocale;

TEST(RelativeDateFormatterTest, LargestUnitThatDiffers) {
    DefaultLocale english("en_US");
    const Date now = Date::fromUnix(1704888000); // 2024-01-10T12:00:00Z
    constexpr double minute = 60, hour = 3600, day = 86400;
    // -0.5 still reads "in 0 seconds", 2 hours 50 minutes reads "2 hours" rather than 3, and 13
    // days counts as 1 week.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "in 0 seconds"},       {-0.5, "in 0 seconds"},     {-30, "30 seconds ago"},
        {-minute, "1 minute ago"}, {-2 * hour, "2 hours ago"}, {-(2 * hour + 50 * minute), "2 hours ago"},
        {3 * day, "in 3 days"},    {-13 * day, "1 week ago"},  {-40 * day, "1 month ago"},
        {400 * day, "in 1 year"},
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(RelativeDateFormatter::string(Date{now.secondsSinceReferenceDate + offset}, now), text)
            << offset;
}

TEST(RelativeDateFormatterTest, FollowsTheDefaultLocale) {
    DefaultLocale german("de_DE");
    const Date now = Date::fromUnix(1704888000);
    EXPECT_EQ(RelativeDateFormatter::string(Date{now.secondsSinceReferenceDate - 7200}, now),
              "vor 2 Stunden");
}

} // namespace
} // namespace platform
