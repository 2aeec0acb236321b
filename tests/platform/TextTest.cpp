/*
 * Checks that text::capitalized gives each word a title-case first letter and lowers the rest,
 * treating only spaces, tabs and line breaks as word breaks.
 */
#include "platform/text/Text.h"

#include <gtest/gtest.h>

namespace {

using platform::text::capitalized;

TEST(TextTest, CapitalizedStartsEveryWordWithACapitalAndLowersTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (auto [in, out] : {
             Case{"pro", "Pro"},
             Case{"PRO", "Pro"},
             Case{"pro plan", "Pro Plan"},
             Case{"  team\tPLUS\nyearly ", "  Team\tPlus\nYearly "},
             Case{"pro-team", "Pro-team"}, // only spaces, tabs and line breaks separate words
             Case{"élite", "Élite"},
             Case{"ǆungla", "ǅungla"}, // title case, not upper case
             Case{"straße", "Straße"},
             Case{"", ""},
         })
        EXPECT_EQ(capitalized(in), out) << in;
}

} // namespace
