#include "platform/desktop/GRef.h"
#include "platform/fileprovider/DBusDomainRegistry.h"
#include "platform/fileprovider/DomainBusProtocol.h"
#include "tests/fileproviderd/bus/BusHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <csignal>
#include <fstream>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace pandrel::test {
namespace {

using platform::fileproviderd::BusService;
constexpr const char* serviceName = platform::DomainBusProtocol::busName;

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end with the bus of the test as its session bus (none: without one).
Run run(std::vector<std::string> argv, const std::optional<std::string>& busAddress) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    char** env = g_get_environ();
    env = busAddress ? g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), TRUE)
                     : g_environ_unsetenv(env, "DBUS_SESSION_BUS_ADDRESS");
    Run result;
    char* out = nullptr;
    char* err = nullptr;
    GError* error = nullptr;
    int wait = 0;
    if (g_spawn_sync(nullptr, args.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait,
                     &error)) {
        result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
        result.out = out;
        result.err = err;
    } else {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(env);
    return result;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramTest : public FreshHome {};

TEST_F(ProgramTest, ASecondInstanceIsRefusedAndTouchesNoMount) {
    PrivateBus bus;
    FakeDomainHost first;
    ServiceThread running(first, bus.address());
    ASSERT_TRUE(running.waitReady());

    FakeDomainHost second;
    ServiceThread another(second, bus.address());
    EXPECT_EQ(another.waitEnded(), BusService::End::refused);
    EXPECT_TRUE(second.applied().empty());

    auto program = run({PANDREL_FILEPROVIDERD}, bus.address());
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.err.find("another instance is running"), std::string::npos) << program.err;
    EXPECT_EQ(first.applied().size(), 1u); // the first one serves on, undisturbed
    EXPECT_TRUE(bus.hasOwner(serviceName));
}

TEST_F(ProgramTest, TheServiceEndsWhenTheBusGoesAway) {
    std::optional<PrivateBus> bus(std::in_place);
    FakeDomainHost host;
    ServiceThread service(host, bus->address());
    ASSERT_TRUE(service.waitReady());
    bus.reset();
    EXPECT_EQ(service.waitEnded(), BusService::End::lost);
}

TEST_F(ProgramTest, WithoutABusTheProgramSaysSoAndEnds) {
    auto program = run({PANDREL_FILEPROVIDERD}, "unix:path=" + (TestHome::root() / "no-bus").string());
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.err.find("cannot connect to the session bus"), std::string::npos) << program.err;
}

// The bus starts the built program from its activation file on the first call; the program's
// command line talks to it; SIGTERM ends it and gives the name back.
void expectActivation(const PrivateBus& bus) {
    ASSERT_FALSE(bus.hasOwner(serviceName));
    platform::DBusDomainRegistry registry({}, bus.address());
    std::vector<platform::FileProviderDomain> domains{{"stale", "", true}};
    EXPECT_FALSE(await([&](auto done) {
        registry.getDomains([&domains, done](auto listed, std::exception_ptr e) {
            domains = std::move(listed);
            done(e);
        });
    }));
    EXPECT_TRUE(domains.empty());
    ASSERT_TRUE(bus.hasOwner(serviceName));

    auto listed = run({PANDREL_FILEPROVIDERD, "--list-domains"}, bus.address());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    auto enable = run({PANDREL_FILEPROVIDERD, "--enable", "vault"}, bus.address());
    EXPECT_EQ(enable.status, 1);
    EXPECT_EQ(enable.err, "pandrel-fileproviderd: there is no domain \"vault\"\n");

    int pid = bus.ownerPid(serviceName);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(bus.waitUntilUnowned(serviceName));
}

TEST_F(ProgramTest, TheBusStartsTheBuiltProgramFromItsActivationFile) {
    PrivateBus bus(PANDREL_DBUS_SERVICES_DIR);
    expectActivation(bus);
}

TEST_F(ProgramTest, TheInstallScriptGivesTheUserActivationAndTheContextMenus) {
    auto data = TestHome::root() / "data";
    auto script = std::string(PANDREL_SOURCE_DIR) + "/scripts/install-user-services";
    auto installed = run({script, "--build", PANDREL_BUILD_DIR}, std::nullopt);
    ASSERT_EQ(installed.status, 0) << installed.err;

    const std::vector<std::filesystem::path> files{
        data / "dbus-1/services/com.corvanta.pandrel.FileProvider.service",
        data / "systemd/user/pandrel-fileproviderd.service",
        data / "nautilus/scripts/Pandrel/Keep on This Mac",
        data / "nautilus/scripts/Pandrel/Make Online Only",
        data / "nautilus/scripts/Pandrel/Copy Share Link",
        data / "nautilus/scripts/Pandrel/Invite to Folder",
        data / "nautilus/scripts/Pandrel/Open in Web Vault",
        data / "nautilus/scripts/Pandrel/Open File Page",
        data / "nautilus/scripts/Pandrel/Show Versions",
        data / "kio/servicemenus/pandrel-folders.desktop",
        data / "kio/servicemenus/pandrel-files.desktop",
        data / "applications/com.corvanta.pandrel.desktop",
        data / "icons/hicolor/scalable/apps/com.corvanta.pandrel.svg",
    };
    for (const auto& file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The desktop entry starts the program of this build.
    std::string text = readFile(data / "applications/com.corvanta.pandrel.desktop");
    EXPECT_NE(text.find("\nExec=\"" + std::string(PANDREL_BUILD_DIR) + "/app/pandrel\"\n"), std::string::npos)
        << text;
    // The activation file names the unit installed beside it, which runs the program of this build.
    EXPECT_THAT(readFile(data / "dbus-1/services/com.corvanta.pandrel.FileProvider.service"),
                testing::HasSubstr("\nSystemdService=pandrel-fileproviderd.service\n"));
    EXPECT_THAT(readFile(data / "systemd/user/pandrel-fileproviderd.service"),
                testing::HasSubstr("\nExecStart=\"" + std::string(PANDREL_FILEPROVIDERD) + "\"\n"));
    {
        PrivateBus bus(data / "dbus-1/services");
        expectActivation(bus);
    }

    auto removed = run({script, "--build", PANDREL_BUILD_DIR, "--remove"}, std::nullopt);
    ASSERT_EQ(removed.status, 0) << removed.err;
    for (const auto& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

std::string readLog() {
    return readFile(TestHome::root() / "state/pandrel-fileproviderd/log");
}

// Started without a journal (by a bus that runs it itself, or by hand) the service writes its lines
// to its log file, private to the user, and to standard error as well.
TEST_F(ProgramTest, WithoutAJournalTheServiceLogsToItsFile) {
    ScopedEnv noJournal("JOURNAL_STREAM", std::nullopt);
    mode_t umask = ::umask(0); // private whatever the umask
    auto program = run({PANDREL_FILEPROVIDERD}, "unix:path=" + (TestHome::root() / "no-bus").string());
    ::umask(umask);
    EXPECT_EQ(program.status, 1);
    const std::string line = "pandrel-fileproviderd: cannot connect to the session bus";
    EXPECT_THAT(program.err, testing::HasSubstr(line));
    EXPECT_THAT(readLog(), testing::HasSubstr(line));
    auto folder = TestHome::root() / "state/pandrel-fileproviderd";
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((folder / "log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Under its systemd unit standard error is the journal, which JOURNAL_STREAM names: the lines go
// there only. A JOURNAL_STREAM inherited by a program whose standard error was sent elsewhere names
// another file: that program has no journal, and writes its log file.
TEST_F(ProgramTest, UnderItsUnitTheServiceLogsToTheJournalOnly) {
    for (bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "JOURNAL_STREAM names standard error" : "JOURNAL_STREAM names another file");
        TestHome::reset();
        auto stream = TestHome::root() / (journal ? "journal" : "redirected");
        std::ofstream{stream};
        struct stat st {};
        ASSERT_EQ(::stat(stream.c_str(), &st), 0);
        ScopedEnv named("JOURNAL_STREAM", std::to_string(st.st_dev) + ":" +
                                              std::to_string(journal ? st.st_ino : st.st_ino + 1));
        auto program = run({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", PANDREL_FILEPROVIDERD, stream.string()},
                           "unix:path=" + (TestHome::root() / "no-bus").string());
        EXPECT_EQ(program.status, 1);
        const std::string line = "pandrel-fileproviderd: cannot connect to the session bus";
        EXPECT_THAT(readFile(stream), testing::HasSubstr(line));
        EXPECT_EQ(readLog().find(line) != std::string::npos, !journal);
    }
}

} // namespace
} // namespace pandrel::test
