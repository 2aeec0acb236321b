/*
 * Checks how LoginResult decodes a server reply. Every member may be absent, but a member that is
 * present must decode with its right type and format and with its own required keys. Each failure
 * is reported with its kind and dotted member path.
 */
#include "kit/model/LoginResult.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(LoginResultTest, EveryMemberIsOptional) {
    auto empty = decodeReply<LoginResult>("{}");
    // An empty object is accepted and leaves all four members unset.
    EXPECT_FALSE(empty.token || empty.expiresAt || empty.needs2fa || empty.user);

    auto done = decodeReply<LoginResult>(R"({"token":"tok","expires_at":"2024-06-01T00:00:00Z",
        "user":{"id":"u1","email":"a@b.example","tier":"free"}})");
    EXPECT_EQ(done.token, "tok");
    EXPECT_EQ(done.expiresAt, date("2024-06-01T00:00:00Z"));
    ASSERT_TRUE(done.user);
    EXPECT_EQ(done.user->id, "u1");
    EXPECT_EQ(done.user->email, "a@b.example");
    EXPECT_EQ(done.user->tier, "free");
    EXPECT_EQ(decodeReply<LoginResult>(R"({"needs_2fa":true})").needs2fa, true);
}

TEST(LoginResultTest, PresentMembersMustDecode) {
    // A nested user that is present but incomplete fails at user.tier. In the last case needs2fa
    // is not the needs_2fa key, so it is ignored and the failure comes from token.
    expectFailures<LoginResult>({
        {R"({"user":{"id":"u1","email":"a@b.example"}})", Kind::keyNotFound, "user.tier"},
        {R"({"user":"u1"})", Kind::typeMismatch, "user"},
        {R"({"expires_at":"2024-06-01"})", Kind::dataCorrupted, "expires_at"},
        {R"({"needs_2fa":"yes"})", Kind::typeMismatch, "needs_2fa"},
        {R"({"needs2fa":true,"token":1})", Kind::typeMismatch, "token"},
    });
}

} // namespace
} // namespace tovik
