/*
 * Checks Profile decoding and its derived name and initials. Decoding needs email and tier,
 * accepts last_name as null and rejects a created_at without a time. name() joins the trimmed
 * first and last names with a space and yields nothing when both are blank. initials() upper-cases
 * the first character of each name part, falls back to the email's first character, and then falls
 * back to a question mark.
 */
#include "kit/model/Profile.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(ProfileTest, Decodes) {
    auto p = decodeReply<Profile>(R"({"email":"a@b.example","first_name":"Ann","last_name":null,"tier":"pro",
        "created_at":"2024-05-01T12:30:45Z"})");
    EXPECT_EQ(p.email, "a@b.example");
    EXPECT_EQ(p.firstName, "Ann");
    EXPECT_EQ(p.lastName, std::nullopt);
    EXPECT_EQ(p.tier, "pro");
    EXPECT_EQ(p.createdAt, date("2024-05-01T12:30:45Z"));
    expectFailures<Profile>({
        {R"({"tier":"pro"})", Kind::keyNotFound, "email"},
        {R"({"email":"a@b.example"})", Kind::keyNotFound, "tier"},
        {R"({"email":"a@b.example","tier":"pro","last_name":1})", Kind::typeMismatch, "last_name"},
        {R"({"email":"a@b.example","tier":"pro","created_at":"2024-05-01"})", Kind::dataCorrupted,
         "created_at"},
    });
}

TEST(ProfileTest, NameAndInitials) {
    struct Case {
        std::optional<std::string> first;
        std::optional<std::string> last;
        std::string email;
        std::optional<std::string> name;
        std::string initials;
    };
    // Trimming covers Unicode spaces but not line breaks. A character is a whole grapheme, so a
    // combining accent stays with its letter and ß upper-cases to SS.
    const std::vector<Case> cases = {
        {"  anna ", {}, "x@b.example", "anna", "A"},
        {"\tAnna\u00a0", "\u2003Berg\u3000", "", "Anna Berg",
         "AB"}, // tab, no-break, em and ideographic spaces
        {"", "berg", "", "berg", "B"},
        {"\nanna", {}, "", "\nanna", "\n"}, // line breaks are not trimmed
        {" ", "\t", "bob@b.example", {}, "B"},
        {{}, {}, "\u00e9mile@b.example", {}, "\u00c9"},
        {{}, {}, "", {}, "?"},
        {"\u00dfen", {}, "", "\u00dfen", "SS"},                    // one character may upper-case into two
        {"e\u0301mile", "zoe", "", "e\u0301mile zoe", "E\u0301Z"}, // the mark stays with its letter
    };
    for (const auto& c : cases) {
        // Aggregate order here is email, first name, last name, tier, creation date.
        Profile p{c.email, c.first, c.last, "free", {}};
        EXPECT_EQ(p.name(), c.name) << c.first.value_or("-") << "|" << c.last.value_or("-");
        EXPECT_EQ(p.initials(), c.initials) << c.first.value_or("-") << "|" << c.last.value_or("-");
    }
}

} // namespace
} // namespace tovik
