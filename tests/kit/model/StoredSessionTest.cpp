/*
 * Checks the JSON form of StoredSession. toJSON writes exactly token, email, tier and expiresAt,
 * with the expiry as a plain number of seconds, and fromJSON reads it back. Decoding needs all
 * four keys with their JSON types and ignores extra keys and key order. It throws a DecodingError
 * whose kind separates a missing key, a null, a wrong type and unparsable text.
 */
#include "kit/model/StoredSession.h"

#include "platform/json/DecodingError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using platform::Date;
using Kind = platform::DecodingError::Kind;

// The token holds a quote and the email a non-ASCII letter, so escaping and UTF-8 must survive the
// round trip.
StoredSession session(Date expiresAt) {
    return {"t0k\"en", "ä@example.com", "pro", expiresAt};
}

TEST(StoredSessionTest, EncodesTheFourMembersWithExpiryInSecondsSinceTheReferenceDate) {
    struct Case {
        Date expiresAt;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {Date::distantFuture(), "63113904000"},
        {Date{0}, "0"},
        {Date{1.5}, "1.5"},
        {Date{-86400.25}, "-86400.25"},
    };
    // Every expiry is also round-tripped, so fractional and negative seconds must come back
    // exactly equal.
    for (const auto& c : cases) {
        auto json = nlohmann::json::parse(session(c.expiresAt).toJSON());
        EXPECT_EQ(json.size(), 4u);
        EXPECT_EQ(json["token"], "t0k\"en");
        EXPECT_EQ(json["email"], "ä@example.com");
        EXPECT_EQ(json["tier"], "pro");
        EXPECT_EQ(json["expiresAt"].dump(), c.expected);
        EXPECT_EQ(StoredSession::fromJSON(session(c.expiresAt).toJSON()), session(c.expiresAt));
    }
}

// NaN and infinity have no JSON number form, so toJSON must throw instead of writing them.
TEST(StoredSessionTest, AnExpiryThatIsNoNumberCannotBeEncoded) {
    for (double s : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_ANY_THROW(session(Date{s}).toJSON()) << s;
}

TEST(StoredSessionTest, DecodesOnlyAllFourMembersWithTheirTypes) {
    const StoredSession expected{"t", "e@example.com", "free", Date{63113904000}};
    EXPECT_EQ(
        StoredSession::fromJSON(
            R"({"expiresAt":63113904000,"tier":"free","extra":[1],"email":"e@example.com","token":"t"})"),
        expected);
    EXPECT_EQ(StoredSession::fromJSON(R"({"token":"t","email":"e","tier":"","expiresAt":0.25})").expiresAt,
              Date{0.25});

    struct Case {
        const char* json;
        Kind kind;
    };
    // A string expiry is a type mismatch even when it holds a date or a number. A null member is
    // valueNotFound, a top-level array is a type mismatch, and truncated or empty text is
    // dataCorrupted.
    const std::vector<Case> cases = {
        {R"({"email":"e","tier":"free","expiresAt":0})", Kind::keyNotFound},
        {R"({"token":"t","tier":"free","expiresAt":0})", Kind::keyNotFound},
        {R"({"token":"t","email":"e","expiresAt":0})", Kind::keyNotFound},
        {R"({"token":"t","email":"e","tier":"free"})", Kind::keyNotFound},
        {R"({"token":"t","email":"e","tier":"free","expiresAt":"2030-01-01T00:00:00Z"})", Kind::typeMismatch},
        {R"({"token":"t","email":"e","tier":"free","expiresAt":"0"})", Kind::typeMismatch},
        {R"({"token":"t","email":"e","tier":"free","expiresAt":true})", Kind::typeMismatch},
        {R"({"token":7,"email":"e","tier":"free","expiresAt":0})", Kind::typeMismatch},
        {R"({"token":"t","email":null,"tier":"free","expiresAt":0})", Kind::valueNotFound},
        {R"({"token":"t","email":"e","tier":["free"],"expiresAt":0})", Kind::typeMismatch},
        {R"([])", Kind::typeMismatch},
        {R"({"token":"t")", Kind::dataCorrupted},
        {"", Kind::dataCorrupted},
    };
    for (const auto& c : cases) {
        try {
            StoredSession::fromJSON(c.json);
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const platform::DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.json;
        }
    }
}

} // namespace
} // namespace tovik
