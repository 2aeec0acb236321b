#include "platform/text/StandardCompare.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::text {
namespace {

using pandrel::test::ScopedEnv;

int sign(int order) {
    return (order > 0) - (order < 0);
}

// The locale is read when a thread first compares, so each setting gets a thread of its own.
struct Locale {
    std::optional<std::string> all, collate, lang;
};

int compareIn(const Locale& locale, const std::string& a, const std::string& b) {
    ScopedEnv all("LC_ALL", locale.all), collate("LC_COLLATE", locale.collate), lang("LANG", locale.lang);
    int order = 0;
    std::thread([&] { order = sign(standardCompare(a, b)); }).join();
    return order;
}

const Locale english{std::nullopt, std::nullopt, "en_US.UTF-8"};

TEST(StandardCompareTest, OrdersAsTheFileManagerLists) {
    struct Case {
        const char* locale;
        Locale env;
        std::string a, b;
        int order;
    };
    const Locale german{std::nullopt, std::nullopt, "de_DE.UTF-8"};
    const Locale swedish{std::nullopt, std::nullopt, "sv_SE.UTF-8@euro"};
    const Locale posix{std::nullopt, std::nullopt, "C"};
    const Locale unset{};
    const std::vector<Case> cases = {
        // Numbers inside names by their value, wherever they stand.
        {"en", english, "file2", "file10", -1},
        {"en", english, "Folder 9", "Folder 10", -1},
        {"en", english, "2 Photos", "10 Photos", -1},
        {"en", english, "v1.2.9", "v1.2.10", -1},
        {"en", english, "x99999999999999999999", "x100", 1}, // beyond 64 bits
        {"en", english, "file10", "file9b", 1},
        // Letters first; case and accents break ties only.
        {"en", english, "apple", "Banana", -1},
        {"en", english, "Apple", "banana", -1},
        {"en", english, "apple", "Apple", -1},
        {"en", english, "resume", "résumé", -1},
        {"en", english, "résumé", "rose", -1},
        {"en", english, "", "a", -1},
        // The locale's own alphabet.
        {"de", german, "Äpfel", "Zebra", -1},
        {"sv", swedish, "Äpple", "Zebra", 1},
        {"sv", swedish, "zebra", "åsna", -1},
        // "C", POSIX and no locale take the Unicode order, not the bytes'.
        {"C", posix, "apple", "Banana", -1},
        {"unset", unset, "file2", "file10", -1},
        {"unset", unset, "Äpfel", "Zebra", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareIn(c.env, c.a, c.b), c.order) << c.locale << ": " << c.a << " vs " << c.b;
        EXPECT_EQ(compareIn(c.env, c.b, c.a), -c.order) << c.locale << ": " << c.b << " vs " << c.a;
    }
}

TEST(StandardCompareTest, LocaleVariablesRankAsInPosix) {
    struct Case {
        const char* what;
        Locale env;
        int order; // of "Äpple" against "Zebra": German before, Swedish after
    };
    const std::vector<Case> cases = {
        {"LC_ALL over the rest", {"de_DE.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8"}, -1},
        {"LC_COLLATE over LANG", {std::nullopt, "sv_SE.UTF-8", "de_DE.UTF-8"}, 1},
        {"an empty LC_ALL is unset", {"", std::nullopt, "sv_SE.UTF-8"}, 1},
        {"LANG alone", {std::nullopt, std::nullopt, "sv_SE"}, 1},
        {"a locale ICU does not know", {"xx_YY.UTF-8", std::nullopt, std::nullopt}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareIn(c.env, "Äpple", "Zebra"), c.order) << c.what;
}

TEST(StandardCompareTest, OnlyIdenticalNamesAreEqual) {
    EXPECT_EQ(compareIn(english, "Folder 2", "Folder 2"), 0);
    EXPECT_EQ(compareIn(english, "", ""), 0);
    EXPECT_EQ(compareIn(english, "naïve", "naïve"), 0);
    // Names the locale holds equal still come in one fixed order, next to each other.
    const std::vector<std::pair<std::string, std::string>> alike = {
        {"file02", "file2"}, {"caf\u00E9", "cafe\u0301"}, // composed and decomposed
    };
    for (const auto& [a, b] : alike) {
        const int order = compareIn(english, a, b);
        EXPECT_NE(order, 0) << a;
        EXPECT_EQ(compareIn(english, b, a), -order) << a;
    }
    EXPECT_EQ(compareIn(english, "cafe\u0301", "cafes"), -1);
    EXPECT_EQ(compareIn(english, "caf\u00E9", "cafes"), -1);
}

TEST(StandardCompareTest, ToleratesIllFormedText) {
    const std::string bad = "a\xFF"
                            "b";
    EXPECT_EQ(compareIn(english, bad, bad), 0);
    EXPECT_NE(compareIn(english, bad, "ab"), 0);
    EXPECT_EQ(compareIn(english, std::string("a\0b", 3), std::string("a\0b", 3)), 0);
}

} // namespace
} // namespace platform::text
