/*
 * Tests how the program starts from its command line and stored state. It checks which windows
 * start opens, that a new server wipes the old one's session, sync selection, sharing tag and
 * vault domain, and how a second launch hands over to the running one through the single-instance
 * lock. Each test builds a PandrelApp through launch, which sets the command line before the
 * constructor runs; TearDown destroys the app before restoring a bare command line. Two more tests
 * take over a lock left by a dead process and deliver a Unix signal through the event loop.
 */
#include "app/core/StatusBarButton.h"
#include "app/program/PandrelApp.h"
#include "app/program/PanelWindow.h"
#include "app/program/SingleInstance.h"
#include "app/program/UnixSignals.h"
#include "app/windows/SettingsView.h"
#include "app/windows/SignInView.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/windows/ViewTest.h"

#include <QSignalSpy>
#include <QSysInfo>
#include <atomic>
#include <csignal>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace pandrel {
namespace {

using test::waitUntil;

// The program as it starts: its command line, its stored state, the scenes it builds.
class ProgramTest : public test::ViewTest {
protected:
    // The app is destroyed while the base fixture's environment still exists. The command line
    // then goes back to the program name alone, so no server argument carries into the next test.
    void TearDown() override {
        app.reset();
        platform::UserDefaults::setProgram("pandrel", 0, nullptr);
        ViewTest::TearDown();
    }

    // The command line of a launch: `-TovikServer server` when given.
    static void setArguments(const std::optional<std::string>& server) {
        // argv always holds three entries, but the count passed is 1 without a server, so only the
        // program name is given then; value_or keeps c_str pointing into a live string in both
        // cases.
        std::string value = server.value_or("");
        const char* argv[] = {"pandrel", "-TovikServer", value.c_str()};
        platform::UserDefaults::setProgram("pandrel", server ? 3 : 1, argv);
    }

    // Starts the program with `-TovikServer server` on its command line, when given.
    PandrelApp& launch(const std::optional<std::string>& server = std::nullopt) {
        setArguments(server);
        // Polling is set to the fixture's never interval. The tray gets one retry after 10 ms, so
        // a desktop without a tray falls back to a panel window quickly.
        PandrelApp::Options options;
        options.pollInterval = never;
        options.trayRetry = {1, std::chrono::milliseconds(10)};
        // Construction alone already acts on the server argument: the wiping test checks its
        // effects before start is called.
        app = std::make_unique<PandrelApp>(std::move(options));
        return *app;
    }

    // Stores a session, a selection keeping "root" and an active sharing link on folder "f", so a
    // test can see which of the three a launch keeps or wipes.
    void storeStateOfTheOldServer() {
        tovik::SessionStore::save(test::storedSession("old-token"));
        tovik::SyncPrefs::save({{"root"}, {}});
        tovik::Folder shared;
        shared.id = "f";
        shared.hasActiveLink = true;
        tovik::FolderSharing::update(std::vector<tovik::Folder>{shared}, true, false);
    }

    std::unique_ptr<PandrelApp> app;
};

TEST_F(ProgramTest, StartingSignedOutPresentsTheSignInWindow) {
    auto& p = launch();
    p.start();
    ASSERT_NE(p.signInWindow(), nullptr);
    EXPECT_TRUE(p.signInWindow()->isVisible());
    EXPECT_EQ(p.signInWindow()->windowTitle(), QStringLiteral("Sign In to Pandrel"));
    EXPECT_EQ(logged(), std::vector<std::string>{"Pandrel: session none"});
}

TEST_F(ProgramTest, StartingSignedInLeavesTheSignInWindowClosed) {
    tovik::SessionStore::save(test::storedSession("token"));
    // The argument is the fixture server's own URL, so the stored session survives and start opens
    // no sign-in window.
    auto& p = launch(server.url().absoluteString()); // the server it has: nothing changes
    p.start();
    EXPECT_EQ(p.signInWindow(), nullptr);
    EXPECT_TRUE(p.model().session());
    // Opened later by its identifier only, and then the same window each time.
    p.openWindow(Scenes::signIn);
    auto* window = p.signInWindow();
    p.openWindow(Scenes::signIn);
    EXPECT_EQ(p.signInWindow(), window);
    p.dismissWindow(Scenes::signIn);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ProgramTest, ANewServerWipesTheOldOnesStateBeforeTheModelExists) {
    storeStateOfTheOldServer();
    // A different server: after construction the config names it, and session, selection, tag and
    // vault domain are all gone.
    auto& p = launch("http://127.0.0.1:9/other");
    EXPECT_EQ(tovik::AppConfig::server().absoluteString(), "http://127.0.0.1:9/other");
    EXPECT_FALSE(tovik::SessionStore::load());
    EXPECT_EQ(tovik::SyncPrefs::selection(), tovik::SyncSelection{});
    EXPECT_EQ(tovik::FolderSharing::tag("f"), "");
    EXPECT_EQ(domains->calls(), std::vector<std::string>{"removeDomain vault"});
    // Nothing logged yet means the clean-up ran before the model was created, since the model logs
    // its session state.
    EXPECT_TRUE(logged().empty()) << "the model came before the clean-up";

    p.start();
    EXPECT_EQ(logged(), std::vector<std::string>{"Pandrel: session none"});
    // With no session left, start adds no vault domain back.
    EXPECT_EQ(domains->calls(), std::vector<std::string>{"removeDomain vault"}); // and none added
    ASSERT_NE(p.signInWindow(), nullptr);
    EXPECT_TRUE(p.signInWindow()->isVisible());
}

TEST_F(ProgramTest, TheSameServerOrNoneKeepsEverything) {
    // Three launches keep everything: the same URL, an argument that is no URL, and no argument.
    // Each pass stores the state again and resets the app before the next.
    for (auto argument : {std::optional<std::string>(server.url().absoluteString()),
                          std::optional<std::string>("not a url"), std::optional<std::string>()}) {
        storeStateOfTheOldServer();
        launch(argument);
        EXPECT_TRUE(tovik::SessionStore::load());
        EXPECT_TRUE(tovik::SyncPrefs::selection().keepsFolder("root"));
        EXPECT_TRUE(domains->calls().empty());
        app.reset();
    }
}

TEST_F(ProgramTest, WithoutATrayThePanelOpensAsAWindow) {
    auto& p = launch();
    p.start();
    // The offscreen desktop has no tray: after its one retry the panel becomes a window.
    ASSERT_TRUE(waitUntil([&] { return p.panelWindow()->isVisible(); }));
    EXPECT_FALSE(p.panelWindow()->isPopup());
    EXPECT_FALSE(p.trayIcon()->isVisible());
    // The model finds the tray icon under the application object, and clicks nothing.
    EXPECT_EQ(findStatusBarButton(QCoreApplication::instance()), p.trayIcon());

    p.panelWindow()->hide();
    p.showPanel(); // a second launch
    EXPECT_TRUE(p.panelWindow()->isVisible());
    // Opening a window leaves a panel that is a window where it is.
    p.activate();
    p.openSettings();
    EXPECT_TRUE(p.panelWindow()->isVisible());
    ASSERT_NE(p.settingsWindow(), nullptr);
    EXPECT_TRUE(p.settingsWindow()->isVisible());
}

TEST_F(ProgramTest, ASecondLaunchHandsOverToTheFirst) {
    const QString folder = QString::fromStdString((test::TestHome::root() / "runtime").string());
    // Both instances share one runtime folder, so the second sees the first's lock and reports it
    // running.
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::running);
    // The running program answers from its event loop while the new one waits.
    std::atomic<bool> answered = false;
    // activateRunning blocks until the running instance answers. It runs on a thread so that
    // waitUntil on this thread can let the first instance reply from its event loop; the answer is
    // the server the running program uses.
    std::thread launch([&] {
        EXPECT_EQ(second.activateRunning(), server.url().absoluteString()); // the server it works against
        answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered.load(); }));
    launch.join();
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(ProgramTest, ASecondLaunchForAnotherServerIsToldToQuitTheRunningProgram) {
    const QString folder = QString::fromStdString((test::TestHome::root() / "runtime").string());
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    const std::string running = server.url().absoluteString();
    // The fixture server written with an upper-case scheme and no path: case 3 expects it to count
    // as the same server, status 0.
    const std::string sameWrittenOtherwise =
        "HTTP://" + server.url().host() + ":" + std::to_string(server.port()); // no path
    struct Case {
        std::optional<std::string> argument;
        int status;
        std::vector<std::string> logged;
    } cases[] = {
        {std::nullopt, 0, {}},
        {running, 0, {}},
        {sameWrittenOtherwise, 0, {}},
        {"not a url", 0, {}},
        {"http://127.0.0.1:9/other",
         1,
         {"Pandrel is already running against " + running +
          ". Quit it to switch to http://127.0.0.1:9/other."}},
    };
    for (const auto& c : cases) {
        const std::string label = c.argument.value_or("no argument");
        // handOver takes only the SingleInstance, so the new launch's server comes from the
        // command line set here.
        setArguments(c.argument);
        const auto loggedBefore = logged().size();
        const auto askedBefore = asked.count();
        SingleInstance second(folder);
        ASSERT_EQ(second.claim(), SingleInstance::Claim::running) << label;
        // -1 marks a hand-over that has not returned yet. The value is atomic because the thread
        // writes it while this thread polls it.
        std::atomic<int> status = -1;
        std::thread launch([&] { status = PandrelApp::handOver(second); });
        EXPECT_TRUE(waitUntil([&] { return status != -1; })) << label;
        launch.join();
        EXPECT_EQ(status, c.status) << label;
        // The running program shows its panel whatever the new one asked for.
        EXPECT_EQ(asked.count(), askedBefore + 1) << label;
        const auto lines = logged();
        // Only the lines logged during this case are compared, so earlier cases do not leak into
        // the expectation.
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(loggedBefore), lines.end()),
            c.logged)
            << label;
    }
    // The running program's config still names its own server after a launch asked for another.
    EXPECT_EQ(tovik::AppConfig::server().absoluteString(), running); // and keeps its server
}

TEST_F(ProgramTest, ALockLeftByAProgramThatHasGoneIsTakenOver) {
    const auto folder = test::TestHome::root() / "runtime-stale";
    std::filesystem::create_directories(folder);
    // A program that crashed: its lock names a process that is no more, its socket is still there.
    const pid_t gone = ::fork();
    if (gone == 0)
        std::_Exit(0);
    ::waitpid(gone, nullptr, 0);
    // The lock holds the dead pid, the application name and the host name, one per line, beside an
    // empty socket file; claim still returns first.
    std::ofstream(folder / "pandrel.lock") << gone << '\n'
                                           << QCoreApplication::applicationName().toStdString() << '\n'
                                           << QSysInfo::machineHostName().toStdString() << '\n';
    std::ofstream(folder / "pandrel.socket") << "";

    SingleInstance next(QString::fromStdString(folder.string()));
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}

TEST_F(ProgramTest, UnixSignalsArriveOnTheEventLoop) {
    UnixSignals unixSignals;
    QSignalSpy received(&unixSignals, &UnixSignals::received);
    ::raise(SIGHUP);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGHUP);
}

} // namespace
} // namespace pandrel
