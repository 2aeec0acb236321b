/*
 * Checks how JSONDecoder turns JSON text into typed values and, when it cannot, which
 * DecodingError kind and coding path it reports. The helpers decoded and expectFailure turn a
 * thrown DecodingError into a Failure value, so each case can compare the kind and the path
 * string. Named reads only the member "n", so the other members show what the decoder still parses
 * and checks in members it does not read.
 */
#include "platform/json/JSONDecoder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <variant>

namespace platform {
namespace {

using Kind = DecodingError::Kind;

// The element type is never reached: each text must fail as dataCorrupted with an empty coding
// path.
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

// A record that reads one member and ignores the rest.
struct Named {
    std::string name;
    // The path tests below expect required to fail with keyNotFound when "n" is absent and with
    // valueNotFound when it is null.
    static Named decode(const JSONReader& r) { return {r.required<std::string>("n")}; }
};

struct Failure {
    Kind kind;
    std::string path;
};

// Alternative 0 holds the decoded value and alternative 1 holds the error's kind and path string,
// so a case needs no try block of its own.
template <class T>
std::variant<T, Failure> decoded(std::string_view text) {
    try {
        return JSONDecoder().decode<T>(text);
    } catch (const DecodingError& e) {
        return Failure{e.kind(), e.pathString()};
    }
}

// ASSERT_TRUE returns from this helper only, so when decoding succeeded the kind and path checks
// are skipped and the calling test goes on.
template <class T>
void expectFailure(std::string_view text, Kind kind, const std::string& path) {
    auto result = decoded<T>(text);
    ASSERT_TRUE(std::holds_alternative<Failure>(result)) << text;
    EXPECT_EQ(std::get<Failure>(result).kind, kind) << text;
    EXPECT_EQ(std::get<Failure>(result).path, path) << text;
}

TEST(JSONDecoderTest, IntegersAreExactWithin64BitsAndFailBeyond) {
    const std::vector<std::pair<const char*, std::int64_t>> fit = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775808.0", std::numeric_limits<std::int64_t>::min()},
        {"-0", 0},
        {"1.0", 1},
        {"1e2", 100},
        {"2.5E1", 25},
    };
    // Each number becomes a one-element array, so a fraction of zero or an exponent is accepted
    // when the value is a whole number within 64 bits, as with "2.5E1" giving 25.
    for (const auto& [number, value] : fit)
        EXPECT_EQ(JSONDecoder().decode<std::vector<std::int64_t>>(std::string("[") + number + "]"),
                  std::vector<std::int64_t>{value})
            << number;

    // Below the range too: integers down to -2^63 - 1024 round to -2^63 as doubles.
    for (const char* number :
         {"9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775809",
          "-9223372036854776832", "123456789012345678901234567890", "1.5", "9223372036854775807.0", "1e19",
          "-1e-300"}) {
        SCOPED_TRACE(number);
        // The leading "0," puts the bad number at index 1, so the path "Index 1" shows the failure
        // is tied to the element. "-9223372036854776832" must fail even though its nearest double
        // equals the minimum.
        expectFailure<std::vector<std::int64_t>>(std::string("[0,") + number + "]", Kind::dataCorrupted,
                                                 "Index 1");
    }
}

TEST(JSONDecoderTest, IntegersBeyond64BitsReadAsTheNearestDouble) {
    // 2^64 is exactly a double, while the 30-digit integer becomes the nearest double,
    // 1.2345678901234568e29.
    EXPECT_EQ(
        JSONDecoder().decode<std::vector<double>>(
            "[18446744073709551616,-9223372036854775809,123456789012345678901234567890,7]"),
        (std::vector<double>{18446744073709551616.0, -9223372036854775808.0, 1.2345678901234568e29, 7}));
    // Ignored members may hold them; beyond the range of a double, anywhere, they fail the text.
    auto record = R"({"n":"a","big":[-99999999999999999999,{"x":18446744073709551616}]})";
    // "big" is never read, yet its numbers are parsed; they fit a double, so the record still
    // decodes.
    EXPECT_EQ(JSONDecoder().decode<Named>(record).name, "a");
    // "1" followed by 400 zeros is 10^400, beyond any double, so the whole text fails with an
    // empty path even inside an ignored member.
    expectFailure<Named>(R"({"n":"a","big":1)" + std::string(400, '0') + "}", Kind::dataCorrupted, "");
    expectFailure<Named>(R"({"n":"a","big":-1e400})", Kind::dataCorrupted, "");
}

TEST(JSONDecoderTest, TheWholeTextMustBeJSON) {
    // Each text is bad after a valid "n": a trailing comma, a broken literal, a leading zero, an
    // unknown escape, a lone low surrogate, a raw control byte, an overlong UTF-8 byte pair, a
    // second value, or a NUL followed by more text (the length 11 keeps the NUL).
    for (const std::string& text : std::vector<std::string>{
             R"({"n":"a","x":[1,]})",
             R"({"n":"a","x":tru})",
             R"({"n":"a","x":01})",
             R"({"n":"a","x":"\x"})",
             R"({"n":"a","x":"\udc00"})",
             "{\"n\":\"a\",\"x\":\"\x01\"}",
             "{\"n\":\"a\",\"x\":\"\xC0\xAF\"}",
             R"({"n":"a"} {})",
             std::string("{\"n\":\"a\"}\0{", 11),
         }) {
        SCOPED_TRACE(text);
        expectFailure<Named>(text, Kind::dataCorrupted, "");
    }
    // What JSON allows around and within the value.
    std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& text :
         std::vector<std::string>{"\xEF\xBB\xBF{\"n\":\"a\"}", " \t\r\n{\"n\":\"a\",\"x\":" + deep + "}\n",
                                  R"({"x":"\ud83d\ude00\u0000","n":"\u0061"})"}) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(JSONDecoder().decode<Named>(text).name, "a");
    }
}

TEST(JSONDecoderTest, OfAKeyGivenTwiceTheLastCounts) {
    // Only the last "n" is read, so the first value, of the wrong type, does no harm; reversing
    // the order below fails with typeMismatch at "n".
    EXPECT_EQ(JSONDecoder().decode<Named>(R"({"n":7,"n":"b"})").name, "b");
    expectFailure<Named>(R"({"n":"b","n":7})", Kind::typeMismatch, "n");
    using Map = std::map<std::string, std::string>;
    // The map keeps the last "a", so the earlier wrong-typed 2 is never decoded.
    EXPECT_EQ(JSONDecoder().decode<Map>(R"({"b":"1","a":2,"a":"3"})"), (Map{{"a", "3"}, {"b", "1"}}));
    // A map's members are read in the order of their keys: the first failure is the least key's.
    expectFailure<Map>(R"({"b":1,"a":2})", Kind::typeMismatch, "a");
}

// The path joins member keys and "Index N" with dots, from the outermost value inward.
TEST(JSONDecoderTest, FailuresNameTheWayToTheirValue) {
    using Lists = std::map<std::string, std::vector<std::optional<Named>>>;
    // Index 0 means the value decoded; a null element is accepted because the element type is
    // optional.
    EXPECT_EQ(decoded<Lists>(R"({"k":[null,{"n":"a"}]})").index(), 0u);
    expectFailure<Lists>(R"({"k":[null,{"n":"a"},{}]})", Kind::keyNotFound, "k.Index 2.n");
    expectFailure<Lists>(R"({"k":[{"n":null}]})", Kind::valueNotFound, "k.Index 0.n");
    expectFailure<Lists>(R"({"k":{"n":"a"}})", Kind::typeMismatch, "k");
    expectFailure<Lists>(R"({"k":["a"]})", Kind::typeMismatch, "k.Index 0");
    expectFailure<Lists>(R"(null)", Kind::valueNotFound, "");
}

} // namespace
} // namespace platform
