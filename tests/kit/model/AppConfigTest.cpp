/*
 * Tests how AppConfig chooses the service server. A stored "server" value is used only when it
 * parses as an absolute http or https URL, and writing the server stores its absolute string and
 * leaves other keys alone. A "TovikServer" launch argument or program default switches to another
 * server and drops the sync cursor. Each case resets the test home first, and TearDown relaunches
 * without an argument so one test's command line cannot leak into the next.
 */
#include "kit/model/AppConfig.h"

#include "tests/support/TestHome.h"

#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using platform::URL;

class AppConfigTest : public pandrel::test::FreshHome {
protected:
    // Relaunching with no server leaves the next test with a plain command line.
    void TearDown() override { launchWith(std::nullopt); }

    // Starts the program over, with `-TovikServer value` on its command line when a value is given.
    static void launchWith(const std::optional<std::string>& server) {
        // With no server, argc is 1, so only the program name is passed and the empty value is
        // never read. With a server, argc is 3 and both the flag and its value are passed.
        std::string value = server.value_or("");
        const char* argv[] = {"pandrel", "-TovikServer", value.c_str()};
        platform::UserDefaults::setProgram("pandrel-kit-test", server ? 3 : 1, argv);
    }

    // Dereferences the parse result unchecked, so it is only used on texts known to parse.
    static URL url(std::string_view text) { return *URL::parseWeb(text); }
};

TEST_F(AppConfigTest, ServerIsTheStoredAbsoluteWebURLElseTheDefault) {
    struct Case {
        std::optional<nlohmann::json> stored;
        std::optional<std::string> expected; // nullopt: the default server
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"http://", std::nullopt},
        {"files.example/api", std::nullopt},
        {"/api/v1", std::nullopt},
        {"ftp://files.example", std::nullopt},
        {"file:///srv/pandrel", std::nullopt},
        {42, std::nullopt},
        {nlohmann::json::array({"https://a.example"}), std::nullopt},
        {"https://a.example", "https://a.example"},
        {"http://127.0.0.1:8080/base/", "http://127.0.0.1:8080/base/"},
    };
    // The fallback cases compare against the default, so this pins that the default is itself an
    // https URL.
    ASSERT_EQ(AppConfig::defaultServer().scheme(), "https");
    for (const auto& c : cases) {
        // Clears stored defaults so each case sees only its own "server" value.
        pandrel::test::TestHome::reset();
        // A nullopt case leaves the key absent, which is distinct from the case that stores an
        // empty string.
        if (c.stored)
            AppConfig::shared()->setObject(*c.stored, "server");
        URL expected = c.expected ? url(*c.expected) : AppConfig::defaultServer();
        // The stored JSON, or "no key", is printed on failure to name the case.
        EXPECT_EQ(AppConfig::server(), expected) << (c.stored ? c.stored->dump() : "no key");
    }
}

TEST_F(AppConfigTest, WritingTheServerStoresItsAbsoluteStringAndNothingElse) {
    // A sync cursor stored first shows that setServer, unlike a switch by launch argument, keeps
    // other keys.
    AppConfig::shared()->setObject("c2", "fp.cursor");
    URL written = url("http://127.0.0.1:9/api");
    AppConfig::setServer(written);
    EXPECT_EQ(AppConfig::server(), written);
    EXPECT_EQ(AppConfig::shared()->stringForKey("server"), written.absoluteString());
    EXPECT_EQ(AppConfig::shared()->stringForKey("fp.cursor"), "c2");
}

TEST_F(AppConfigTest, LaunchArgumentSwitchesOnlyToAnotherServer) {
    struct Case {
        const char* name;
        std::optional<std::string> argument; // on the command line
        std::optional<std::string> inFile;   // under "TovikServer" in the program's own defaults
        std::optional<std::string> stored;   // "server" before
        bool switches;
    };
    const std::string current = "https://current.example/";
    const std::string other = "http://127.0.0.1:8080/";
    const std::string fallback = AppConfig::defaultServer().absoluteString();
    // A case switches only when the argument parses as a web URL and differs from the current
    // server. The current server is the stored one, or the default when nothing is stored. The
    // command line outranks the program's own defaults.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, std::nullopt, current, false},
        {"unparseable", "not a url", std::nullopt, current, false},
        {"empty", "", std::nullopt, current, false},
        {"not a web URL", "ftp://files.example", std::nullopt, current, false},
        {"equal to the stored server", current, std::nullopt, current, false},
        {"equal to the default server, nothing stored", fallback, std::nullopt, std::nullopt, false},
        {"another server", other, std::nullopt, current, true},
        {"another server, nothing stored", other, std::nullopt, std::nullopt, true},
        {"another server, from the program's defaults", std::nullopt, other, current, true},
        {"the command line wins over the program's defaults", current, other, current, false},
    };
    for (const auto& c : cases) {
        pandrel::test::TestHome::reset();
        launchWith(c.argument);
        // Program defaults go to the standard suite, not to AppConfig's shared suite that holds
        // "server".
        if (c.inFile)
            platform::UserDefaults::standard()->setObject(*c.inFile, "TovikServer");
        auto shared = AppConfig::shared();
        if (c.stored)
            shared->setObject(*c.stored, "server");
        // The cursor and keep list are seeded in every case: a switch must remove "fp.cursor",
        // while "sync.keep" must survive either way.
        shared->setObject("c7", "fp.cursor");
        shared->setObject(std::vector<std::string>{"f1"}, "sync.keep");

        EXPECT_EQ(AppConfig::applyLaunchArguments(), c.switches) << c.name;
        // On a switch the server becomes the other URL; otherwise the stored value is untouched,
        // including when it was absent.
        EXPECT_EQ(shared->stringForKey("server"), c.switches ? std::optional(other) : c.stored) << c.name;
        EXPECT_EQ(shared->stringForKey("fp.cursor"), c.switches ? std::nullopt : std::optional("c7"))
            << c.name;
        EXPECT_EQ(shared->stringArrayForKey("sync.keep"), std::vector<std::string>{"f1"}) << c.name;
    }
}

} // namespace
} // namespace tovik
