/*
 * Tests UserDefaults suites kept under a fresh home for each test. Values written through one
 * handle are read back by type through another. Names that could leave the settings folder are
 * refused. Command-line arguments override the standard suite's stored values. Separate handles
 * writing different keys at once keep both keys. A file replaced by another process is seen
 * despite the cache.
 */
#include "platform/defaults/UserDefaults.h"

#include "tests/support/TestHome.h"

#include <nlohmann/json.hpp>
#include <thread>

namespace platform {
namespace {

using pandrel::test::FreshHome;
using UserDefaultsTest = FreshHome;

TEST_F(UserDefaultsTest, ReadsBackWhatWasWrittenByType) {
    auto d = UserDefaults::suite("group.test");
    ASSERT_TRUE(d);
    d->setObject("https://a.example", "server");
    d->setObject(std::vector<std::string>{"a", "b"}, "list");
    d->setObject(std::map<std::string, std::string>{{"f", "c2"}}, "map");
    d->setBool(true, "flag");
    d->setObject(std::int64_t{7}, "count");

    // A second handle on the same suite must see every value, so writes reach the shared storage
    // and not only the handle that made them.
    auto again = UserDefaults::suite("group.test");
    EXPECT_EQ(again->stringForKey("server"), "https://a.example");
    EXPECT_EQ(again->stringArrayForKey("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(again->dictionaryForKey("map")->at("f"), "c2");
    EXPECT_TRUE(again->boolForKey("flag"));
    EXPECT_FALSE(again->boolForKey("missing"));
    EXPECT_EQ(again->objectForKey("count"), nlohmann::json(7));
    // Typed reads refuse values of another shape.
    EXPECT_EQ(again->stringArrayForKey("map"), std::nullopt);
    EXPECT_EQ(again->dictionaryForKey("list"), std::nullopt);

    // A removal through one handle is visible through the other.
    again->removeObjectForKey("server");
    EXPECT_EQ(d->stringForKey("server"), std::nullopt);
}

TEST_F(UserDefaultsTest, UnusableSuiteNamesCannotBeOpened) {
    // Empty names, names that climb out, names containing a slash and names starting with a dot
    // all yield nullptr.
    for (const char* name : {"", "../escape", "a/b", ".hidden"})
        EXPECT_EQ(UserDefaults::suite(name), nullptr) << name;
}

TEST_F(UserDefaultsTest, ArgumentDomainWinsOverTheFile) {
    const char* argv[] = {"pandrel", "-TovikServer", "http://127.0.0.1:9", "--other", "-Flag"};
    UserDefaults::setProgram("pandrel-test", 5, argv);
    auto standard = UserDefaults::standard();
    standard->setObject("https://file.example", "TovikServer");
    EXPECT_EQ(standard->stringForKey("TovikServer"), "http://127.0.0.1:9");
    EXPECT_EQ(standard->stringForKey("Flag"), std::nullopt);
    // With a count of 1 only the program name remains, so the value stored in the file shows
    // again.
    UserDefaults::setProgram("pandrel-test", 1, argv);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("TovikServer"), "https://file.example");
}

TEST_F(UserDefaultsTest, ConcurrentWritersOfDifferentKeysLoseNothing) {
    constexpr int writes = 1000;
    auto writer = [](std::string key) {
        auto d = UserDefaults::suite("group.race"); // a handle of its own, as another process has
        for (int i = 0; i < writes; ++i)
            d->setObject(std::int64_t{i}, key);
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    auto d = UserDefaults::suite("group.race");
    // Both keys end at 999, the last value each thread wrote; neither handle's write erased the
    // other's key.
    EXPECT_EQ(d->objectForKey("a"), nlohmann::json(writes - 1));
    EXPECT_EQ(d->objectForKey("b"), nlohmann::json(writes - 1));
}

TEST_F(UserDefaultsTest, SeesWritesOfAnotherProcess) {
    auto d = UserDefaults::suite("group.other");
    d->setObject("one", "k");
    EXPECT_EQ(d->stringForKey("k"), "one");
    // Another process replaces the file behind this one's cache.
    std::string cmd = "printf '{\"k\":\"two\"}' > '" + d->file().string() + ".new' && mv '" +
                      d->file().string() + ".new' '" + d->file().string() + "'";
    // The command writes a .new file and renames it over the suite file, so the file is replaced
    // rather than rewritten in place.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(d->stringForKey("k"), "two");
}

} // namespace
} // namespace platform
