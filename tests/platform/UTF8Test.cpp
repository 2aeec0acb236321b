/*
 * Checks decodeUTF8 and isUTF8 against a table that pairs input bytes with the text expected after
 * decoding. Each ill-formed sequence becomes U+FFFD, and isUTF8 must be true exactly when decoding
 * leaves the bytes unchanged.
 */
#include "platform/text/UTF8.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(UTF8Test, ReplacesEachIllFormedSequenceAndTellsWhetherThereIsOne) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"c-12/é€😀", "c-12/é€😀"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xE2\x82", "\uFFFD"},                 // a truncated sequence is one replacement
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate: each byte
        {"\xC0\xAF", "\uFFFD\uFFFD"},           // an overlong form: each byte
        {std::string(32, '\xFF'),
         [] {
             std::string s;
             // Thirty-two replacements, one for each 0xFF byte, because 0xFF can never begin a
             // UTF-8 sequence.
             for (int i = 0; i < 32; ++i)
                 s += "\uFFFD";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUTF8(c.bytes), c.text) << testing::PrintToString(c.bytes);
        // The second expectation comes from the table itself: only rows whose text equals their
        // bytes are valid UTF-8.
        EXPECT_EQ(isUTF8(c.bytes), c.bytes == c.text) << testing::PrintToString(c.bytes);
    }
}

} // namespace
} // namespace platform::text
