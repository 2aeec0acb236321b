#include "platform/url/URL.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(URLTest, ParseWebAcceptsOnlyAbsoluteWebURLs) {
    for (const char* good : {"https://a.example", "http://127.0.0.1:8080/base", "HTTPS://A.example/x?y=1"})
        EXPECT_TRUE(URL::parseWeb(good)) << good;
    for (const char* bad : {"", "a.example", "/relative/path", "ftp://a.example", "file:///etc/passwd",
                            "https://", "javascript:alert(1)", "https://a.example/\nx"})
        EXPECT_FALSE(URL::parseWeb(bad)) << bad;
}

TEST(URLTest, AppendingPathJoinsWithOneSlash) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    for (auto c : std::vector<Case>{
             {"https://a.example", "api/x", "https://a.example/api/x"},
             {"https://a.example/base", "api/x", "https://a.example/base/api/x"},
             {"https://a.example/base/", "api/x", "https://a.example/base/api/x"},
             {"https://a.example/base", "transfer/abc/def", "https://a.example/base/transfer/abc/def"},
             {"https://a.example", "a b", "https://a.example/a%20b"},
         })
        EXPECT_EQ(URL::parse(c.base)->appendingPath(c.path).absoluteString(), c.expected)
            << c.base << " " << c.path;
}

TEST(URLTest, ResolvesReferencesAgainstABase) {
    auto base = *URL::parse("https://a.example/api/tus/");
    EXPECT_EQ(URL::resolve("/files/1", base)->absoluteString(), "https://a.example/files/1");
    EXPECT_EQ(URL::resolve("files/1", base)->absoluteString(), "https://a.example/api/tus/files/1");
    EXPECT_EQ(URL::resolve("https://cdn.example/d?x=1", base)->absoluteString(), "https://cdn.example/d?x=1");
}

TEST(URLTest, QueryComponentsAreEncoded) {
    auto url = URL::parse("https://a.example/x")->withQuery({{"cursor", "a+b=&c"}, {"limit", "5"}});
    EXPECT_EQ(url.absoluteString(), "https://a.example/x?cursor=a%2bb%3d%26c&limit=5");
    EXPECT_EQ(url.withQuery({}).absoluteString(), "https://a.example/x");
}

} // namespace
} // namespace platform
