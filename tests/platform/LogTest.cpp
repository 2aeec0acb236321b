/*
 * Checks that Log::line writes control characters, bytes that are not valid UTF-8 and
 * bidirectional marks as visible escapes, so each message stays on one line as written. The helper
 * logged installs a sink that collects lines, logs one text and then removes the sink.
 */
#include "platform/log/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform {
namespace {

// What Log::line writes, read through a sink.
std::string logged(std::string_view text) {
    std::vector<std::string> lines;
    // The sink captures lines by reference, so it is cleared before returning; otherwise later
    // logging would write into a vector that no longer exists.
    Log::setSink([&](const std::string& line) { lines.push_back(line); });
    Log::line(text);
    Log::setSink(nullptr);
    // Any count other than one is returned as text, so a message that was split or dropped shows
    // up in the failed comparison.
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
}

TEST(LogTest, ControlCharactersAndBytesThatAreNotUTF8AreWrittenVisibly) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string line;
    };
    // A raw newline could make one message look like a second log entry; it must come out as the
    // two characters backslash and n.
    const std::vector<Case> cases = {
        {"Pandrel: upload of a.txt failed", "Pandrel: upload of a.txt failed"},
        {"name\n2024-05-01 10:00:00 Pandrel: forged", "name\\n2024-05-01 10:00:00 Pandrel: forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"nul \0 del \x7f"s, "nul \\x00 del \\x7f"},
        {"csi \xc2\x9b"
         "2J, nel \xc2\x85",
         "csi \\u009b2J, nel \\u0085"}, // C1 as UTF-8
        {"lone \x9b, cut \xe6\x97, overlong \xc0\xaf", "lone \\x9b, cut \\xe6\\x97, overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80, past the end \xf4\x90\x80\x80",
         "surrogate \\xed\\xa0\\x80, past the end \\xf4\\x90\\x80\\x80"},
        // Bidirectional controls, which show the text around them in another order than it has.
        {"error: \u202eexe.txt, \u2066isolate\u2069 \u202a\u202b\u202c\u202d",
         "error: \\u202eexe.txt, \\u2066isolate\\u2069 \\u202a\\u202b\\u202c\\u202d"},
        {"marks \u200e\u200f\u061c, \u2067\u2068", "marks \\u200e\\u200f\\u061c, \\u2067\\u2068"},
        {"Grüße, 日本語, 😀, \xc2\xa0no-break, C:\\path", "Grüße, 日本語, 😀, \xc2\xa0no-break, C:\\path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logged(c.text), c.line) << c.line;
        // Feeding the expected line back in must leave it unchanged, so escapes are never escaped
        // a second time and backslashes, as in "C:\path", pass through.
        EXPECT_EQ(logged(c.line), c.line) << "escaped twice: " << c.line;
    }
}

} // namespace
} // namespace platform
