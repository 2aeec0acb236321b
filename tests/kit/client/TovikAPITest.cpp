/*
 * Tests for TovikAPI's request building and its single `send` path, each checked at the level the
 * code exposes. Requests are built on their own to inspect the URL, headers and timeout. Calls go
 * to a RecordingServer to check what is sent and how status codes and bodies become APIError
 * values or decoded types. Date parsing, the shared decoder and APIError equality are tested as
 * static pieces, without a server.
 */
#include "kit/client/TovikAPI.h"

#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using pandrel::test::RecordingServer;
using platform::DecodingError;

struct Record {
    std::string name;
    static Record decode(const platform::JSONReader& r) { return {r.required<std::string>("name")}; }
};

// A missing token gives no Authorization header, while an empty token still gives "Bearer ". Query
// pairs come out in key order, so offset, listed first, follows limit in the URL. An empty value
// keeps its "=".
TEST(TovikAPIRequest, BuildsTheFixedShape) {
    auto base = *platform::URL::parse("https://svc.example/base");
    struct Case {
        std::optional<std::string> token;
        TovikAPI::Query query;
        std::string url;
        std::optional<std::string> authorization;
    };
    std::vector<Case> cases = {
        {std::nullopt, {}, "https://svc.example/base/api/transfers", std::nullopt},
        {"",
         {{"offset", "0"}, {"limit", "5"}},
         "https://svc.example/base/api/transfers?limit=5&offset=0",
         "Bearer "},
        {"t0k", {{"cursor", ""}}, "https://svc.example/base/api/transfers?cursor=", "Bearer t0k"},
    };
    for (const auto& c : cases) {
        auto r = TovikAPI(base, c.token).request("GET", "api/transfers", c.query);
        EXPECT_EQ(r.url.absoluteString(), c.url);
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.value("User-Agent"), "Pandrel-Mac/1");
        EXPECT_EQ(r.value("Accept"), "application/json");
        EXPECT_EQ(r.value("Authorization"), c.authorization);
        EXPECT_EQ(r.value("Content-Type"), std::nullopt);
        EXPECT_EQ(r.timeoutInterval, 60);
    }
}

// `segment` percent-encodes slash, question mark, hash, space and non-ASCII UTF-8, so an id can
// never add a path step or start a query or fragment. ".." becomes "%2E%2E", so it cannot be read
// as a parent-directory step.
TEST(TovikAPIRequest, ValuesStayOneSegment) {
    auto api = TovikAPI(*platform::URL::parse("https://svc.example/"), std::nullopt);
    for (auto [id, encoded] : std::vector<std::pair<std::string, std::string>>{{"a/../b?x", "a%2F..%2Fb%3Fx"},
                                                                               {"..", "%2E%2E"},
                                                                               {"x#y z", "x%23y%20z"},
                                                                               {"naïve", "na%C3%AFve"}}) {
        auto r = api.request("GET", "api/vault/items/" + TovikAPI::segment(id));
        EXPECT_EQ(r.url.absoluteString(), "https://svc.example/api/vault/items/" + encoded) << id;
    }
}

// Each test gets a fresh home and its own recording server, and the API points at that server with
// token "tok".
class TovikAPISend : public pandrel::test::FreshHome {
protected:
    RecordingServer server;
    TovikAPI api{server.url(), "tok"};
};

// The body is written compactly in insertion order (email before code, as ordered_json keeps it)
// and is what sets Content-Type. The second call has no body and no query, so it sends neither a
// Content-Type nor a "?".
TEST_F(TovikAPISend, SendsJsonBodiesWithTheirContentType) {
    server.reply(204);
    nlohmann::ordered_json body = {{"email", "a@b.c"}, {"code", "123"}};
    api.send<TovikAPI::Empty>("POST", "api/auth/app/verify", {}, body);
    auto r = server.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/auth/app/verify");
    EXPECT_EQ(r.body, R"({"email":"a@b.c","code":"123"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");

    server.reply(200, "[]");
    api.send<TovikAPI::Empty>("GET", "api/x");
    EXPECT_EQ(server.last().header("Content-Type"), std::nullopt);
    EXPECT_FALSE(server.last().hasQuery);
}

// Only 401 and 410 map to their own cases, whatever the body says. A server message is passed
// through only when the body is an object with just an "error" string. An extra key, a non-JSON
// body or a "message" key falls back to the generic text with the status. A 302 counts as a
// failure, not something to follow.
TEST_F(TovikAPISend, MapsStatusesToErrors) {
    struct Case {
        int status;
        std::string body;
        APIError expected;
    };
    std::vector<Case> cases = {
        {401, R"({"error":"bad token"})", APIError::unauthorized()},
        {410, "", APIError::cursorExpired()},
        {500, R"({"error":"Disk full"})", APIError::server(500, "Disk full")},
        {500, R"({"error":"Disk full","code":7})", APIError::server(500, "Something went wrong (500).")},
        {502, "<html>Bad gateway</html>", APIError::server(502, "Something went wrong (502).")},
        {404, R"({"message":"no"})", APIError::server(404, "Something went wrong (404).")},
        {302, "", APIError::server(302, "Something went wrong (302).")},
    };
    for (const auto& c : cases) {
        server.reply(pandrel::test::Reply{c.status, c.body, {}, "application/json"});
        try {
            api.send<TovikAPI::Empty>("GET", "api/x");
            ADD_FAILURE() << c.status << " did not fail";
        } catch (const APIError& e) {
            EXPECT_EQ(e, c.expected) << c.status << ": " << e.what();
            EXPECT_EQ(e.errorDescription(), c.expected.errorDescription());
        }
    }
}

TEST_F(TovikAPISend, DecodesRepliesByType) {
    server.reply(204);
    EXPECT_NO_THROW(api.send<TovikAPI::Empty>("DELETE", "api/x"));
    server.reply(204);
    // The first `send` shows that Empty accepts a 204 with no body; decoding a Record from that
    // same reply fails.
    EXPECT_THROW(api.send<Record>("GET", "api/x"), DecodingError); // an empty body is no record
    server.reply(200, R"({"name":"n","extra":1})");
    EXPECT_EQ(api.send<Record>("GET", "api/x").name, "n");

    // For an optional Empty, an empty 200 body counts as present, the literal "null" as absent,
    // and bytes that are not JSON still throw.
    server.reply(200);
    EXPECT_TRUE(api.send<std::optional<TovikAPI::Empty>>("POST", "api/auth/logout"));
    server.reply(200, "null");
    EXPECT_FALSE(api.send<std::optional<TovikAPI::Empty>>("POST", "api/auth/logout"));
    server.reply(200, "not json");
    EXPECT_THROW(api.send<std::optional<TovikAPI::Empty>>("POST", "api/auth/logout"), DecodingError);
}

TEST_F(TovikAPISend, AnOptionalEmptyReplyIsPresentForEveryJSONValueButNull) {
    // Decoding an Empty reads nothing, so it takes any value; bytes that are not JSON still fail.
    for (const char* body : {"{}", "[]", "[1,{}]", "0", "\"x\"", "false", " {\"a\":null} "}) {
        server.reply(200, body);
        EXPECT_TRUE(api.send<std::optional<TovikAPI::Empty>>("POST", "api/auth/logout")) << body;
    }
    // Trailing text after a value, a trailing comma and an unclosed object all fail: the body must
    // be exactly one JSON value, with surrounding white space allowed.
    for (const char* body : {"[] x", "[1,]", "{"}) {
        server.reply(200, body);
        EXPECT_THROW(api.send<std::optional<TovikAPI::Empty>>("POST", "api/auth/logout"), DecodingError)
            << body;
    }
}

// Nothing is expected to listen on loopback port 1, so the connection fails and `send` turns the
// platform failure into a transport APIError with a fixed message.
TEST_F(TovikAPISend, TransportFailuresBecomeTransportErrors) {
    auto unreachable = TovikAPI(*platform::URL::parse("http://127.0.0.1:1/"), std::nullopt);
    try {
        unreachable.send<TovikAPI::Empty>("GET", "api/x");
        FAIL();
    } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Case::transport);
        EXPECT_EQ(e.message(), "Could not connect to the server.");
    }
}

TEST_F(TovikAPISend, BodiesThatCannotBeEncodedAreNeverSent) {
    // The value's bytes are not valid UTF-8, so nlohmann's dump throws type_error while the body
    // is being encoded, before any request is made; the empty request list proves it.
    nlohmann::ordered_json body = {{"name", std::string("\xff\xfe")}};
    EXPECT_THROW(api.send<TovikAPI::Empty>("POST", "api/x", {}, body), nlohmann::json::type_error);
    EXPECT_TRUE(server.requests().empty());
}

TEST(TovikAPIDates, FollowTheInternetDateTimeRule) {
    struct Case {
        std::string text;
        std::optional<double> epoch;
    };
    // Fractional seconds are kept. An offset is folded into UTC, so 14:30:45+02:00 gives the same
    // epoch as 12:30:45Z. A date alone, a time without a zone, an impossible day like February 30,
    // a lowercase "t"/"z" and empty text are all rejected.
    std::vector<Case> cases = {
        {"2024-05-01T12:30:45.250Z", 1714566645.25}, {"2024-05-01T12:30:45Z", 1714566645},
        {"2024-05-01T14:30:45+02:00", 1714566645},   {"2024-05-01", std::nullopt},
        {"2024-05-01T12:30:45", std::nullopt},       {"2024-02-30T00:00:00Z", std::nullopt},
        {"2024-05-01t12:30:45z", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = TovikAPI::parseDate(c.text);
        // ASSERT rather than EXPECT, so a mismatch stops before `*c.epoch` or `*d` is read from an
        // empty optional.
        ASSERT_EQ(d.has_value(), c.epoch.has_value()) << c.text;
        if (d) {
            EXPECT_DOUBLE_EQ(d->unixSeconds(), *c.epoch) << c.text;
        }
    }
}

// A string that fails the date rule is dataCorrupted, with the text in its description and "at" as
// the coding path. A number where a date belongs fails earlier, as typeMismatch.
TEST(TovikAPIDates, BadDatesFailDecodingWithTheirText) {
    struct Dated {
        platform::Date at;
        static Dated decode(const platform::JSONReader& r) { return {r.required<platform::Date>("at")}; }
    };
    try {
        TovikAPI::decoder().decode<Dated>(R"({"at":"2024-05-01"})");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.debugDescription(), "bad date 2024-05-01");
        EXPECT_EQ(e.codingPath(), std::vector<std::string>{"at"});
    }
    try {
        TovikAPI::decoder().decode<Dated>(R"({"at":17})");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
    }
}

// Equality needs the same case and the same payload. The same message with another status differs,
// and a server error with status 0 still differs from a transport error with the same message.
TEST(APIErrorTest, EqualityNeedsCaseAndPayload) {
    EXPECT_EQ(APIError::server(404, "Gone"), APIError::server(404, "Gone"));
    EXPECT_FALSE(APIError::server(404, "Gone") == APIError::server(500, "Gone"));
    EXPECT_FALSE(APIError::server(0, "Gone") == APIError::transport("Gone"));
    EXPECT_EQ(APIError::unauthorized().errorDescription(), "You are signed out. Sign in again.");
    EXPECT_EQ(APIError::cursorExpired().errorDescription(), "Sync needs to start over.");
}

} // namespace
} // namespace tovik
