#include "platform/json/JSONDecoder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(JSONDecoderTest, TextThatCannotBeReadFailsAsDataCorrupted) {
    // "1e400" is well-formed but overflows a double; the parser reports it apart from syntax errors.
    for (const char* text : {"", "{", "[1,]", "\"\\ud800\"", "1e400", "[-1e400]"}) {
        SCOPED_TRACE(text);
        try {
            JSONDecoder().decode<std::vector<double>>(text);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(e.codingPath().empty());
        }
    }
}

} // namespace
} // namespace platform
