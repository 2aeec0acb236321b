/*
 * Tests the free functions that manage the vault's file-provider domain, against the fake domain
 * manager the fixture installs in a fresh home. Each test scripts the fake with a domain list, an
 * error per method name, or a missing manager. It then checks the fake's recorded calls, the log
 * lines or standard output. Actions handed to these functions run later on the main thread, so
 * tests wait on the event loop. A fake tray icon, a QObject that is also a StatusBarButton, checks
 * the depth-first search and the delayed click.
 */
#include "app/core/VaultDomain.h"

#include "app/core/FileManager.h"
#include "app/core/StatusBarButton.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"
#include "tests/app/core/FakeFileManager.h"
#include "tests/app/core/ModelTest.h"
#include "tests/support/RecordingDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>

namespace pandrel {
namespace {

using platform::FileProviderError;
using test::await;
using test::waitUntil;

// A fixed file URL the fake hands back as the vault root; the reveal tests expect this exact
// string to be opened.
const platform::URL vaultURL = *platform::URL::parse("file:///home/ada/Pandrel");

// Wraps a file-provider error code as an exception pointer, the form the fake's setError takes for
// a failing call.
std::exception_ptr error(FileProviderError::Code code) {
    return std::make_exception_ptr(FileProviderError(code));
}

// Every test gets its own fresh home and fake domain manager, scripted and inspected through
// `domains->`.
class VaultDomainTest : public test::FreshHome {
protected:
    test::InstalledDomainManager domains;
};

TEST_F(VaultDomainTest, IsEnabledFollowsTheFirstVaultDomain) {
    // Worked cases: no domains, or only another id, give true. Of two vault entries the first,
    // disabled, decides false although the second is enabled. A failing getDomains gives true
    // although its list holds a disabled vault.
    struct Case {
        std::vector<platform::FileProviderDomain> listed;
        std::exception_ptr failure;
        bool enabled;
    } cases[] = {
        {{}, nullptr, true},
        {{{"other", "Other", false}}, nullptr, true},
        {{{"other", "Other", true}, {"vault", "Pandrel", false}, {"vault", "Pandrel", true}}, nullptr, false},
        {{{"vault", "Pandrel", false}}, error(FileProviderError::Code::providerNotFound), true},
    };
    for (const auto& c : cases) {
        domains->setDomains(c.listed);
        // The error is set on every pass, so the nullptr of a case clears the failure left by the
        // case before it.
        domains->setError("getDomains", c.failure);
        EXPECT_EQ(isEnabled(), c.enabled);
    }
}

TEST_F(VaultDomainTest, TheRootsLocationComesFromTheVaultsManager) {
    EXPECT_EQ(userVisibleRootURL(), std::nullopt);
    domains->setUserVisibleURL(vaultURL);
    EXPECT_EQ(userVisibleRootURL(), vaultURL);
    // The root is looked up by the root container identifier, the last argument the fake recorded
    // for that call.
    EXPECT_EQ(domains->arguments("getUserVisibleURLForItemIdentifier").back(),
              platform::FileProviderRootContainerItemIdentifier);
    domains->setError("getUserVisibleURLForItemIdentifier", error(FileProviderError::Code::noSuchItem));
    EXPECT_EQ(userVisibleRootURL(), std::nullopt);
    // With no manager for the domain the lookup also ends in nullopt rather than an error.
    domains->setGivesManager(false);
    EXPECT_EQ(userVisibleRootURL(), std::nullopt);
    // Even with no manager installed, isEnabled reports true, the same as when listing the domains
    // fails.
    platform::FileProviderManager::install(nullptr); // no registry at all
    EXPECT_EQ(userVisibleRootURL(), std::nullopt);
    EXPECT_TRUE(isEnabled());
}

TEST_F(VaultDomainTest, AddAndRemoveTheVaultDomain) {
    std::vector<std::string> lines;
    // A local sink replaces any other, so only this test's lines are compared; it is removed
    // before `lines` is read.
    platform::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    int ran = 0;
    addVaultDomain([&] { ++ran; });
    EXPECT_EQ(domains->domains(), (std::vector<platform::FileProviderDomain>{{"vault", "Pandrel", true}}));
    EXPECT_EQ(ran, 0); // the action runs on the main thread, later
    ASSERT_TRUE(waitUntil([&] { return ran == 1; }));

    // A failing add still runs the action, so the action's running does not mean the domain was
    // added.
    domains->setError("addDomain", error(FileProviderError::Code::providerNotFound));
    addVaultDomain([&] { ++ran; });
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }));
    // With no action the call still logs, and the sink is dropped right after it, so this line is
    // written before addVaultDomain returns.
    addVaultDomain();
    platform::Log::setSink(nullptr);
    const std::string failed =
        "Pandrel: File Provider domain added, error: " +
        std::string(FileProviderError(FileProviderError::Code::providerNotFound).what());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Pandrel: File Provider domain added, error: nil", failed, failed}));

    removeVaultDomain();
    EXPECT_TRUE(domains->domains().empty());
    // The second removal fails in the fake; the test only requires that the call returns without
    // throwing.
    domains->setError("removeDomain", error(FileProviderError::Code::providerNotFound));
    removeVaultDomain(); // its failure is ignored
}

TEST_F(VaultDomainTest, SignalAndEvictSignalsFirstThenEvictsEachFolder) {
    domains->setError("evictItemWithIdentifier", error(FileProviderError::Code::nonEvictable));
    // The first id stands for the root: it is evicted last, under the root container identifier,
    // after f1 and f2. The nonEvictable error set above does not stop the evictions that follow.
    signalAndEvict({"root", "f1", "f2"});
    EXPECT_EQ(domains->calls(),
              (std::vector<std::string>{"managerForDomain vault",
                                        "signalEnumeratorForContainerItemIdentifier fileprovider:working-set",
                                        "evictItemWithIdentifier f1", "evictItemWithIdentifier f2",
                                        "evictItemWithIdentifier fileprovider:root"}));
    // An empty list still signals the working set, the second signal, and evicts nothing.
    signalAndEvict({});
    EXPECT_EQ(domains->signalled().size(), 2u);
    // Without a manager neither count grows: the three evictions are the ones from the first call.
    domains->setGivesManager(false);
    signalAndEvict({"f1"});
    EXPECT_EQ(domains->signalled().size(), 2u);
    EXPECT_EQ(domains->evicted().size(), 3u);
}

TEST_F(VaultDomainTest, OpenVaultInFinderRevealsTheRootOrSaysWhyNot) {
    test::RecordingDesktop desktop; // no file manager on the bus: the folder opens in its default handler
    // The outcome goes to standard output, captured per call; an unset URL prints nil and opens
    // nothing.
    testing::internal::CaptureStdout();
    openVaultInFinder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vault URL: nil\n");

    domains->setError("getUserVisibleURLForItemIdentifier", error(FileProviderError::Code::notAuthenticated));
    testing::internal::CaptureStdout();
    openVaultInFinder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vault URL: " +
                  std::string(FileProviderError(FileProviderError::Code::notAuthenticated).what()) + "\n");

    domains->setError("getUserVisibleURLForItemIdentifier", nullptr);
    domains->setUserVisibleURL(vaultURL);
    openVaultInFinder();
    EXPECT_TRUE(desktop.calls().empty()); // it reveals from the main thread, later
    ASSERT_TRUE(waitUntil([&] { return !desktop.calls().empty(); }));
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"open file:///home/ada/Pandrel"});

    // With no manager the function returns before printing anything.
    domains->setGivesManager(false);
    testing::internal::CaptureStdout();
    openVaultInFinder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(VaultDomainTest, RevealAsksTheFileManagerOnTheSessionBus) {
    // Skipped unless the environment variable is set, since the test registers a fake file manager
    // on a session bus.
    if (!std::getenv("PANDREL_TEST_BUS"))
        GTEST_SKIP() << "needs the private session bus of tests/support/with-keyring";
    test::RecordingDesktop desktop;
    test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registerOnBus());

    // revealInFinder returns a future; await runs the event loop until it finishes, failing after
    // twenty seconds.
    await(revealInFinder(vaultURL));
    EXPECT_EQ(fileManager.shown, QStringList{QStringLiteral("file:///home/ada/Pandrel")});
    EXPECT_TRUE(desktop.calls().empty());

    // Once the file manager is gone from the bus, the same call falls back to opening the folder
    // through the desktop.
    fileManager.unregisterFromBus();
    await(revealInFinder(vaultURL));
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"open file:///home/ada/Pandrel"});
}

// The tray icon as the windows give it, for the model to find.
class FakeTrayIcon : public QObject, public StatusBarButton {
public:
    explicit FakeTrayIcon(bool visible, QObject* parent = nullptr) : QObject(parent), visible_(visible) {}
    bool isVisible() const override { return visible_; }
    // Counts instead of clicking, so tests can see whether, and how often, the model clicked.
    void performClick() override { ++clicks; }
    int clicks = 0;

private:
    bool visible_;
};

TEST(StatusBarButtonTest, FoundDepthFirstTheViewBeforeItsChildren) {
    EXPECT_EQ(findStatusBarButton(nullptr), nullptr);
    QObject window;
    QObject content(&window);
    EXPECT_EQ(findStatusBarButton(&window), nullptr);
    QObject deep(&content);
    FakeTrayIcon nested(true, &deep);
    FakeTrayIcon later(true, &window);
    // `nested` lies three levels down under `content`, the first child, while `later` is a direct
    // child added after it; searching depth first in child order finds `nested` before `later`.
    EXPECT_EQ(findStatusBarButton(&window), &nested);
    FakeTrayIcon itself(true);
    FakeTrayIcon child(true, &itself);
    // The object passed in is tested before its children, so `itself` is found rather than
    // `child`.
    EXPECT_EQ(findStatusBarButton(&itself), &itself);
}

TEST(StatusBarButtonTest, ReopenPanelClicksAVisibleTrayIconAfterADelay) {
    for (bool visible : {false, true}) {
        // Parenting to the application object makes the icon findable from there; as a stack
        // object it leaves the tree at the end of each pass, so the second pass finds only its own
        // icon.
        FakeTrayIcon icon(visible, QCoreApplication::instance());
        QElapsedTimer elapsed;
        elapsed.start();
        auto reopened = reopenPanel();
        EXPECT_EQ(icon.clicks, 0);
        await(reopened);
        // The click comes no sooner than 400 ms after the call, and only a visible icon is
        // clicked.
        EXPECT_GE(elapsed.elapsed(), 400);
        EXPECT_EQ(icon.clicks, visible ? 1 : 0);
    }
}

} // namespace
} // namespace pandrel
