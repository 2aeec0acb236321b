#include "platform/desktop/GRef.h"
#include "platform/fileprovider/DBusDomainRegistry.h"
#include "platform/fileprovider/DomainBusProtocol.h"
#include "tests/fileproviderd/bus/BusHarness.h"
#include "tests/support/FileModes.h"
#include "tests/support/LinkedBuild.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <csignal>
#include <fstream>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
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

// The desktop runs what the script installs: whatever the umask, and whatever an earlier run under
// umask 0000 left, only the user can change it. Folders 0755 (the data folder, when missing, 0700 as
// the XDG base folders are, ~/.local above the default one too), files 0644, programs 0755. A data
// folder (or ~/.local above the default one) that is the user's and open to others is closed, and
// the script says so; one that is another user's stops it before it installs anything.
TEST_F(ProgramTest, WhatTheInstallScriptInstallsOnlyTheUserCanChange) {
    const auto home = TestHome::root();
    const auto local = home / ".local";
    const std::map<std::string, std::string> modes{
        {"dbus-1", "0755"},
        {"dbus-1/services", "0755"},
        {"dbus-1/services/com.corvanta.pandrel.FileProvider.service", "0644"},
        {"systemd", "0755"},
        {"systemd/user", "0755"},
        {"systemd/user/pandrel-fileproviderd.service", "0644"},
        {"pandrel-fileproviderd", "0755"},
        {"pandrel-fileproviderd/context-action", "0755"},
        {"nautilus", "0755"},
        {"nautilus/scripts", "0755"},
        {"nautilus/scripts/Pandrel", "0755"},
        {"nautilus/scripts/Pandrel/Keep on This Mac", "0755"},
        {"kio", "0755"},
        {"kio/servicemenus", "0755"},
        {"kio/servicemenus/pandrel-folders.desktop", "0755"},
        {"applications", "0755"},
        {"applications/com.corvanta.pandrel.desktop", "0644"},
        {"icons/hicolor/scalable/apps", "0755"},
        {"icons/hicolor/scalable/apps/com.corvanta.pandrel.svg", "0644"},
    };
    const auto script = std::string(PANDREL_SOURCE_DIR) + "/scripts/install-user-services";
    auto install = [&] { return run({script, "--build", PANDREL_BUILD_DIR}, std::nullopt); };
    auto make = [](const std::filesystem::path& folder, mode_t mode) {
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), mode);
    };
    const bool root = ::geteuid() == 0; // may give a folder to another user
    struct Case {
        std::string name;
        bool defaultDataFolder; // ~/.local/share, without XDG_DATA_HOME
        std::function<void(const std::filesystem::path& data)> before;
        std::string dataMode;                 // afterwards
        std::optional<std::string> localMode; // of ~/.local afterwards
        std::string says;                     // on standard output, or standard error when it stops
        bool stops = false;
    };
    std::vector<Case> cases{
        {"into a missing data folder", false, [](const auto&) {}, "0700", std::nullopt, ""},
        {"over what a run under umask 0000 left", false,
         [&](const auto& data) {
             ASSERT_EQ(install().status, 0);
             ASSERT_EQ(run({"/bin/chmod", "-R", "a+rwX", data.string()}, std::nullopt).status, 0);
         },
         "0755", std::nullopt, (home / "data").string() + " was writable by others; closed it"},
        {"into a missing default data folder", true, [](const auto&) {}, "0700", "0700", ""},
        {"into the default data folder under an open ~/.local", true, [&](const auto&) { make(local, 0777); },
         "0700", "0755", local.string() + " was writable by others; closed it"},
    };
    if (root) {
        cases.push_back({"into a data folder of another user", false,
                         [&](const auto& data) {
                             make(data, 0755);
                             ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
                         },
                         "0755", std::nullopt, (home / "data").string() + " belongs to another user", true});
        cases.push_back({"under a ~/.local of another user", true,
                         [&](const auto&) {
                             make(local, 0755);
                             ASSERT_EQ(::chown(local.c_str(), 65534, 65534), 0);
                         },
                         "missing", "0755", local.string() + " belongs to another user", true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> defaultData;
        if (c.defaultDataFolder)
            defaultData.emplace("XDG_DATA_HOME", std::nullopt);
        const auto data = c.defaultDataFolder ? local / "share" : home / "data";
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(local);
        c.before(data);
        if (HasFatalFailure())
            return;
        ScopedUmask umask(0);
        auto installed = install();
        EXPECT_EQ(modeOf(data), c.dataMode);
        if (c.localMode) {
            EXPECT_EQ(modeOf(local), *c.localMode);
        }
        if (c.stops) {
            EXPECT_EQ(installed.status, 1);
            EXPECT_THAT(installed.err, testing::HasSubstr(c.says));
            EXPECT_EQ(modeOf(data / "dbus-1"), "missing");
            continue;
        }
        ASSERT_EQ(installed.status, 0) << installed.err;
        EXPECT_THAT(installed.out, testing::HasSubstr(c.says));
        for (const auto& [path, mode] : modes)
            EXPECT_EQ(modeOf(data / path), mode) << path;
        EXPECT_THAT(writableByOthers(c.defaultDataFolder ? local : data), testing::IsEmpty());
    }
}

// The arguments of a desktop entry's Exec value as a file manager reads them: the value's escapes
// undone, then the quoting (inside double quotes a backslash takes " ` $ and \ literally), then the
// field codes (%% is %, a code alone is kept); nullopt for what a reader refuses.
std::optional<std::vector<std::string>> execArguments(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            c = c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        text += c;
    }
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < text.size() &&
                     std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos)
                word += text[++i];
            else
                word += c;
        } else if (c == ' ') {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(word);
    for (auto& w : words) {
        if (w.size() == 2 && w[0] == '%' && std::string_view("fFuUick").find(w[1]) != std::string_view::npos)
            continue;
        std::string plain;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%')
                plain += w[i];
            else if (i + 1 < w.size() && w[i + 1] == '%')
                plain += w[++i];
            else
                return std::nullopt; // an unknown field code: the menu runs nothing
        }
        w = plain;
    }
    return words;
}

// The context menus reach the program wherever the user's data folder and the build are, whatever
// their names hold: a space, %, quotes, $, ` and a backslash. Dolphin's menus name the helper in an
// Exec line; the helper and Nautilus's scripts run the build's program, whose error they show.
TEST_F(ProgramTest, TheContextMenusRunTheProgramFromFoldersOfAnyName) {
    const std::string odd = " 100% \"q\" 'a' $HOME `x` \\b";
    auto data = TestHome::root() / ("data" + odd);
    auto build = TestHome::root() / ("build" + odd);
    linkBuild(PANDREL_BUILD_DIR, build);
    ScopedEnv dataHome("XDG_DATA_HOME", data.string());
    auto installed = run(
        {std::string(PANDREL_SOURCE_DIR) + "/scripts/install-user-services", "--build", build}, std::nullopt);
    ASSERT_EQ(installed.status, 0) << installed.err;

    const auto helper = data / "pandrel-fileproviderd/context-action";
    const std::vector<std::pair<const char*, std::vector<std::string>>> menus{
        {"pandrel-folders.desktop", {"keep", "online", "link", "invite", "webfolder"}},
        {"pandrel-files.desktop", {"webfile", "versions"}},
    };
    for (const auto& [menu, actions] : menus) {
        std::istringstream lines(readFile(data / "kio/servicemenus" / menu));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("Exec="))
                continue;
            auto arguments = execArguments(line.substr(5));
            ASSERT_TRUE(arguments) << line;
            ASSERT_EQ(arguments->size(), 3u) << line;
            EXPECT_EQ((*arguments)[0], helper.string()) << line;
            EXPECT_EQ((*arguments)[2], "%F") << line;
            found.push_back((*arguments)[1]);
        }
        EXPECT_EQ(found, actions) << menu;
    }
    // So does the menu-bar program's entry, which starts the program of that build.
    std::istringstream entry(readFile(data / "applications/com.corvanta.pandrel.desktop"));
    std::vector<std::vector<std::string>> starts;
    for (std::string line; std::getline(entry, line);)
        if (line.starts_with("Exec="))
            starts.push_back(execArguments(line.substr(5)).value_or(std::vector<std::string>{}));
    EXPECT_EQ(starts, (std::vector<std::vector<std::string>>{{(build / "app/pandrel").string()}}));

    // Without notify-send (no PATH) a failure shows on standard error: the program's own message.
    ScopedEnv noPath("PATH", (TestHome::root() / "no-programs").string());
    const std::string noBus = "unix:path=" + (TestHome::root() / "no-bus").string();
    const std::string item = (TestHome::root() / "Pandrel/Folder").string();
    auto direct =
        run({(build / "fileproviderd/pandrel-fileproviderd").string(), "action", "keep", item}, noBus);
    ASSERT_EQ(direct.status, 1);
    ASSERT_TRUE(direct.err.starts_with("pandrel-fileproviderd: ")) << direct.err;
    const std::string shown = direct.err.substr(std::string("pandrel-fileproviderd: ").size());
    const std::vector<std::vector<std::string>> chosen{
        {helper.string(), "keep", item},                                       // Dolphin's menu
        {(data / "nautilus/scripts/Pandrel/Keep on This Mac").string(), item}, // Nautilus's script
    };
    for (const auto& argv : chosen) {
        auto menu = run(argv, noBus);
        EXPECT_EQ(menu.status, 1) << argv[0];
        EXPECT_EQ(menu.err, shown) << argv[0];
    }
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
