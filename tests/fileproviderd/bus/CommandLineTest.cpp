/*
 * Runs CommandLine against ServiceFixture's service on the test's private bus and checks its exit
 * status, standard output and standard error. Success exits 0, a refusal or missing service exits
 * 1, and a command that does not parse exits 2. command parses the arguments, runs them with the
 * bus address and captures both streams in strings.
 */
#include "fileproviderd/CommandLine.h"

#include "tests/fileproviderd/bus/ServiceFixture.h"

#include <sstream>
#include <unistd.h>

namespace pandrel::test {
namespace {

using platform::fileproviderd::CommandLine;

struct Output {
    int status;
    std::string out;
    std::string err;
};

class CommandLineTest : public ServiceFixture {
protected:
    Output command(const std::vector<std::string>& arguments) {
        std::ostringstream out, err;
        int status = CommandLine::parse(arguments).run(out, err, bus.address());
        return {status, out.str(), err.str()};
    }
};

TEST_F(CommandLineTest, ListsTheDomainsAndTurnsThemOnAndOff) {
    ASSERT_FALSE(add("vault", "Pandrel"));
    ASSERT_FALSE(add("work", "Work Vault"));
    EXPECT_EQ(command({"--disable", "work"}).status, 0);
    // The fake host's last applied list shows the switch the command set.
    EXPECT_EQ(host.applied().back(), (std::vector<platform::FileProviderDomain>{
                                         {"vault", "Pandrel", true}, {"work", "Work Vault", false}}));

    auto listed = command({"--list-domains"});
    EXPECT_EQ(listed.status, 0);
    // One line per domain, in the order added: identifier, display name and state, separated by
    // tabs.
    EXPECT_EQ(listed.out, "vault\tPandrel\tenabled\nwork\tWork Vault\tdisabled\n");

    EXPECT_EQ(command({"--enable", "work"}).status, 0);
    EXPECT_TRUE(host.applied().back().back().userEnabled);
    auto unknown = command({"--enable", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "pandrel-fileproviderd: there is no domain \"nope\"\n");
}

TEST_F(CommandLineTest, AnActionGoesOutWithItsFullIdentifierAndAbsolutePaths) {
    auto cwd = std::filesystem::current_path();
    // A short action name gets the identifier prefix seen in the expected calls. A trailing slash
    // is dropped, a relative path is resolved against the working directory, and . and .. are
    // collapsed without touching the disk, so a/../b becomes cwd/b.
    EXPECT_EQ(command({"action", "online", "/home/user/Pandrel/Docs/", "Photos", "a/../b"}).status, 0);
    EXPECT_EQ(command({"action", "versions", "/home/user/Pandrel/./report.pdf"}).status, 0);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{
                                "performAction com.corvanta.pandrel.action.online /home/user/Pandrel/Docs " +
                                    (cwd / "Photos").string() + " " + (cwd / "b").string(),
                                "performAction com.corvanta.pandrel.action.versions "
                                "/home/user/Pandrel/report.pdf"}));

    // From here the host fails every request; the command prints the error's text and code and
    // exits 1.
    host.setError(
        std::make_exception_ptr(platform::FileProviderError(platform::FileProviderError::Code::noSuchItem)));
    auto failed = command({"action", "link", "/home/user/Pandrel"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "pandrel-fileproviderd: The item no longer exists. (FileProviderErrorDomain -1005)\n");
}

TEST_F(CommandLineTest, AMistakenCommandShowsTheUsageAndReachesNoService) {
    // An unknown option, missing or extra arguments, a full action identifier instead of a short
    // name, and an unknown action all fail parsing.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--bogus"},
                                               {"--enable"},
                                               {"--disable", "a", "b"},
                                               {"--list-domains", "x"},
                                               {"action", "keep"},
                                               {"action", "com.corvanta.pandrel.action.keep", "/a"},
                                               {"action", "delete", "/a"}}) {
        auto result = command(arguments);
        EXPECT_EQ(result.status, 2) << arguments[0];
        EXPECT_NE(result.err.find("Usage: pandrel-fileproviderd"), std::string::npos);
    }
    auto help = command({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("action ACTION PATH..."), std::string::npos);
    // Neither the mistaken commands nor --help reached the host.
    EXPECT_TRUE(host.calls().empty());
    // No arguments means running as the service.
    EXPECT_EQ(CommandLine::parse({}).kind(), CommandLine::Kind::serve);
}

TEST_F(CommandLineTest, WithoutAServiceTheCommandFailsPlainly) {
    // Destroys the service thread while the bus stays up with the name unowned, so each command
    // gets the same not-available error.
    service.reset();
    auto listed = command({"--list-domains"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err,
              "pandrel-fileproviderd: The file provider is not available. (FileProviderErrorDomain -2001)\n");
    auto enable = command({"--enable", "vault"});
    EXPECT_EQ(enable.status, 1);
    EXPECT_EQ(enable.err, listed.err);
}

} // namespace
} // namespace pandrel::test
