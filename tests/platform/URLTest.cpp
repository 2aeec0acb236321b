/*
 * Checks URL: parsing, which for parseWeb admits only absolute http and https URLs; appending
 * paths; resolving references against a base; origins; percent escapes written in upper case; file
 * URLs that round-trip any byte but NUL; and encoded query components.
 */
#include "platform/url/URL.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The scheme is matched without regard to case; other schemes, relative text, a missing host or a
// raw line break all give no URL.
TEST(URLTest, ParseWebAcceptsOnlyAbsoluteWebURLs) {
    for (const char* good : {"https://a.example", "http://127.0.0.1:8080/base", "HTTPS://A.example/x?y=1"})
        EXPECT_TRUE(URL::parseWeb(good)) << good;
    for (const char* bad : {"", "a.example", "/relative/path", "ftp://a.example", "file:///etc/passwd",
                            "https://", "javascript:alert(1)", "https://a.example/\nx"})
        EXPECT_FALSE(URL::parseWeb(bad)) << bad;
}

// One slash joins base and path whether or not the base ends in one, slashes inside the path are
// kept, and a space becomes %20.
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
    // The base ends in a slash, so a relative reference resolves inside "tus/", an absolute path
    // replaces the whole path, and an absolute URL replaces everything.
    auto base = *URL::parse("https://a.example/api/tus/");
    EXPECT_EQ(URL::resolve("/files/1", base)->absoluteString(), "https://a.example/files/1");
    EXPECT_EQ(URL::resolve("files/1", base)->absoluteString(), "https://a.example/api/tus/files/1");
    EXPECT_EQ(URL::resolve("https://cdn.example/d?x=1", base)->absoluteString(), "https://cdn.example/d?x=1");
    // A reference that names nothing is not the base.
    for (const char* empty : {"", " ", "\t", "  \t "})
        EXPECT_FALSE(URL::resolve(empty, base)) << "[" << empty << "]";
}

// The origin always names a port, filling in 443 or 80 when none is given, with the host in lower
// case and user info, path and query left out.
TEST(URLTest, OriginIsSchemeHostAndPort) {
    struct Case {
        const char* url;
        const char* origin;
    };
    for (const auto& c : std::vector<Case>{{"https://a.example/x?y=1", "https://a.example:443"},
                                           {"https://A.Example:443/", "https://a.example:443"},
                                           {"http://a.example/", "http://a.example:80"},
                                           {"http://127.0.0.1:8080/tus/1", "http://127.0.0.1:8080"},
                                           {"http://user@a.example:81", "http://a.example:81"}})
        EXPECT_EQ(URL::parse(c.url)->origin(), c.origin) << c.url;
}

TEST(URLTest, PercentEscapesAreWrittenInUpperCase) {
    auto base = *URL::parse("https://a.example/b%2fc/");
    // An escaped slash stays escaped, not turned into a separator; only its hex digits go to upper
    // case.
    EXPECT_EQ(base.absoluteString(), "https://a.example/b%2Fc/");
    // Non-ASCII bytes are escaped one byte at a time in both the path and the query.
    EXPECT_EQ(URL::resolve("\xC3\xA9?q=\xC3\xA9", base)->absoluteString(),
              "https://a.example/b%2Fc/%C3%A9?q=%C3%A9");
    // The slash in the appended text stays a separator, while the existing escape %3f is rewritten
    // as %3F.
    EXPECT_EQ(base.appendingPath("x%3f/\xC3\xA9").absoluteString(), "https://a.example/b%2Fc/x%3F/%C3%A9");
    EXPECT_EQ(base.path(), "/b%2Fc/");
}

TEST(URLTest, FileURLsHoldEveryByteButNUL) {
    std::string name;
    // Every byte from 1 to 255 except the separator, so a single file name holds all of them.
    for (int c = 1; c < 256; ++c)
        if (c != '/')
            name += static_cast<char>(c);
    for (const std::string& file :
         {"/tmp/" + name, std::string("/tmp/a\tb\nc"), std::string("/tmp/100%25 x")}) {
        auto url = URL::fileURL(file);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.filePath(), file);
    }
    // filePath throws std::invalid_argument for a URL that is not a file URL and for one whose
    // path would hold a NUL.
    EXPECT_THROW(URL::parse("https://a.example/x")->filePath(), std::invalid_argument);
    EXPECT_THROW(URL::parse("file:///tmp/a%00b")->filePath(), std::invalid_argument);
}

TEST(URLTest, QueryComponentsAreEncoded) {
    // +, = and & in a value are escaped so "a+b=&c" stays one value; an empty list removes the
    // query altogether.
    auto url = URL::parse("https://a.example/x")->withQuery({{"cursor", "a+b=&c"}, {"limit", "5"}});
    EXPECT_EQ(url.absoluteString(), "https://a.example/x?cursor=a%2Bb%3D%26c&limit=5");
    EXPECT_EQ(url.withQuery({}).absoluteString(), "https://a.example/x");
}

} // namespace
} // namespace platform
