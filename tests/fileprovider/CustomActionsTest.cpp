/*
 * Tests the extension's custom actions, run through performActionWithIdentifier, against a
 * recording server, a recording desktop and an installed domain manager that records its calls.
 * Web actions open an address below the server on the main thread and log the outcome. The link
 * action reads a folder's share slug from the server and puts a link on the clipboard. Keep and
 * online read the whole folder tree, change the saved sync selection, signal the working set and
 * evict what went online. Action names are used both in full and as their last segment. Log lines
 * are captured by a sink set in SetUp and cleared in TearDown.
 */
#include "fileprovider/CustomActions.h"

#include "kit/model/SyncPrefs.h"
#include "platform/desktop/MainThread.h"
#include "platform/log/Log.h"
#include "tests/fileprovider/ExtensionTest.h"
#include "tests/support/FakeDomainManager.h"
#include "tests/support/RecordingDesktop.h"

namespace pandrel::test {
namespace {

using Code = platform::FileProviderError::Code;
using platform::FileProviderRootContainerItemIdentifier;
using platform::FileProviderWorkingSetContainerItemIdentifier;
using Items = std::vector<platform::FileProviderItemIdentifier>;
using IDs = tovik::SyncSelection::IDs;

// Folders A (with A1 and A2) and B at the top of the vault.
constexpr const char* tree = R"([
    {"id":"A","name":"A","created_at":"2024-01-01T00:00:00Z"},
    {"id":"A1","parent_id":"A","name":"A1","created_at":"2024-01-01T00:00:00Z"},
    {"id":"A2","parent_id":"A","name":"A2","created_at":"2024-01-01T00:00:00Z"},
    {"id":"B","name":"B","created_at":"2024-01-01T00:00:00Z"}])";

class CustomActionsTest : public ExtensionTest {
protected:
    InstalledDomainManager manager;
    RecordingDesktop desktop;
    // Every line logged during the test, in order.
    std::vector<std::string> logged;

    void SetUp() override {
        ExtensionTest::SetUp();
        platform::Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override { platform::Log::setSink(nullptr); }

    // Runs one action and waits for its answer; the returned progress must have no units. The
    // handler holds a shared copy of the Awaited, so it stays valid even if it runs after wait()
    // has given up.
    std::exception_ptr perform(const std::string& action, const Items& items) {
        auto answer = std::make_shared<Awaited<std::exception_ptr>>();
        auto progress = extension.performActionWithIdentifier(
            action, items, [answer](std::exception_ptr e) { answer->set(e); });
        EXPECT_EQ(progress->totalUnitCount(), 0);
        return answer->wait();
    }

    // The full address of a path below the recording server; at("vault") is the server's URL
    // followed by "vault".
    std::string at(const std::string& path) const { return server.url().absoluteString() + path; }

    // Saves the kept and partial folder ids as the selection that keep and online start from.
    static void store(IDs kept, IDs partial) {
        tovik::SyncPrefs::save({std::move(kept), std::move(partial)});
    }
    static tovik::SyncSelection stored() { return tovik::SyncPrefs::selection(); }
};

TEST_F(CustomActionsTest, WebActionsOpenTheirAddressOnTheMainThreadAndLogIt) {
    struct Case {
        std::string action;
        Items items;
        std::string address; // below the server
    };
    // Ids are percent-encoded both in the query (a space becomes %20) and in the file path, where
    // "/" becomes %2F, so "a/../b" stays one segment. The root or an empty list opens the vault
    // itself, and invite with two items uses only the first.
    const std::vector<Case> cases = {
        {"com.corvanta.pandrel.action.webfolder", {"F 1"}, "vault?fid=F%201"},
        {"webfolder", {FileProviderRootContainerItemIdentifier}, "vault"},
        {"webfolder", {}, "vault"},
        {"com.corvanta.pandrel.action.invite", {"F1", "F2"}, "vault?fid=F1&invite=1"},
        {"invite", {FileProviderRootContainerItemIdentifier}, "vault?invite=1"},
        {"webfile", {"X1"}, "vault/file/X1"},
        {"com.corvanta.pandrel.action.versions", {"X1"}, "vault/file/X1?details=1"},
        {"webfile", {"a/../b"}, "vault/file/a%2F..%2Fb"}, // one segment, as the URL keeps it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " " + c.address);
        auto before = desktop.calls().size();
        EXPECT_FALSE(perform(c.action, c.items));
        auto calls = desktop.calls();
        // Only this case's calls are compared, by dropping those recorded before it; the open must
        // be made on the main thread.
        EXPECT_EQ(std::vector(calls.begin() + static_cast<long>(before), calls.end()),
                  std::vector<std::string>{"main open " + at(c.address)});
        // The log line ends with the result of the open, 1 here and 0 when the browser cannot be
        // opened.
        EXPECT_EQ(logged.back(), "Pandrel action: open " + at(c.address) + " -> 1");
    }
    // None of these actions reaches the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CustomActionsTest, ABrowserThatCannotBeOpenedIsOnlyLogged) {
    desktop.setOpens(false);
    EXPECT_FALSE(perform("webfolder", {"F1"}));
    EXPECT_EQ(logged, std::vector<std::string>{"Pandrel action: open " + at("vault?fid=F1") + " -> 0"});
}

TEST_F(CustomActionsTest, AMainThreadThatDropsTheWorkIsOnlyLogged) {
    // A main-thread runner that never runs its work, so no open and no clipboard write happens,
    // yet both actions answer without error.
    platform::MainThread::install([](std::function<void()>) {}); // a program shutting down, say
    // The share lookup succeeds, so the link action's failure can come only from the main thread.
    server.reply(200, R"({"exists":true,"link_slug":"abcdefghij"})");
    EXPECT_FALSE(perform("webfolder", {"F1"}));
    EXPECT_FALSE(perform("link", {"F1"}));
    EXPECT_TRUE(desktop.calls().empty());
    // One failure line per action, each naming the step that failed.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("Pandrel action: open " + at("vault?fid=F1") + " failed: "))
        << logged[0];
    EXPECT_TRUE(logged[1].starts_with("Pandrel action: copy failed: ")) << logged[1];
}

TEST_F(CustomActionsTest, WebActionsThatNeedAnItemOrAreUnknownFail) {
    struct Case {
        std::string action;
        Items items;
    };
    for (const auto& c : std::vector<Case>{{"link", {FileProviderRootContainerItemIdentifier}},
                                           {"link", {}},
                                           {"webfile", {}},
                                           {"versions", {FileProviderRootContainerItemIdentifier}}}) {
        SCOPED_TRACE(c.action);
        // link and versions need a real item, and webfile needs an item at all; the root or an
        // empty list answers noSuchItem.
        EXPECT_EQ(codeOf(perform(c.action, c.items)), static_cast<std::int64_t>(Code::noSuchItem));
    }
    // An unknown action name answers featureUnsupported rather than noSuchItem, and nothing
    // reaches the server or the desktop.
    auto unknown = platform::FileProviderError::from(perform("com.corvanta.pandrel.action.share", {"F1"}));
    EXPECT_EQ(unknown, platform::FileProviderError::featureUnsupported());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(CustomActionsTest, LinkPutsTheFoldersShareLinkOnTheClipboard) {
    server.reply(200, R"({"exists":true,"link_slug":"abcdefghij"})");
    EXPECT_FALSE(perform("com.corvanta.pandrel.action.link", {"F1", "F2"}));
    // Only the first item's share is asked for.
    EXPECT_EQ(server.last().target, "/api/vault/folders/F1/share");
    // The clipboard is cleared before it is set; the slug "abcdefghij" is split after its fourth
    // character into transfer/abcd/efghij.
    EXPECT_EQ(desktop.calls(),
              (std::vector<std::string>{"main clear", "main set " + at("transfer/abcd/efghij")}));

    // A 404 from the share lookup answers noSuchItem and leaves the clipboard alone, so the
    // desktop still has only the two earlier calls.
    server.reply(404, R"({"error":"gone"})");
    EXPECT_EQ(codeOf(perform("link", {"F1"})), static_cast<std::int64_t>(Code::noSuchItem));
    EXPECT_EQ(desktop.calls().size(), 2u);
}

TEST_F(CustomActionsTest, KeepAndOnlineChangeTheSelectionSignalAndEvict) {
    const std::string root = FileProviderRootContainerItemIdentifier;
    struct Case {
        std::string name;
        std::string action;
        Items items;
        tovik::SyncSelection before;
        tovik::SyncSelection after;
        Items evicted;
    };
    // Selections are written {kept, partial}. Onlining A1 and B under a kept root splits the root:
    // A2 stays kept, A and the root become partial, and only A1 and B are evicted. Keeping the
    // root drops the partial marks below it; onlining the root clears everything and evicts the
    // root.
    const std::vector<Case> cases = {
        {"keep the root", "keep", {root}, {{}, {"A"}}, {{"root"}, {}}, {}},
        {"online the root", "com.corvanta.pandrel.action.online", {root}, {{"root"}, {}}, {}, {root}},
        {"keep a folder", "com.corvanta.pandrel.action.keep", {"A1"}, {}, {{"A1"}, {}}, {}},
        {"online folders in order",
         "online",
         {"A1", "B"},
         {{"root"}, {}},
         {{"A2"}, {"A", "root"}},
         {"A1", "B"}},
        {"keep nothing", "keep", {}, {{"B"}, {}}, {{"B"}, {}}, {}},
        {"online nothing", "online", {}, {{"B"}, {}}, {{"B"}, {}}, {}},
    };
    // Every request gets the same four-folder tree, whatever its target.
    server.handle([](const RecordedRequest&) { return Reply{200, tree}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.before.kept, c.before.partial);
        // The counts are taken before each case, so signals and evictions are checked for that
        // case alone.
        auto signalsBefore = manager->signalled().size();
        auto evictedBefore = manager->evicted().size();

        EXPECT_FALSE(perform(c.action, c.items));

        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(server.last().target, "/api/vault/folders?parent_id=all");
        EXPECT_EQ(manager->signalled().size(), signalsBefore + 1);
        // Each case signals the working set exactly once, even when its item list is empty.
        EXPECT_EQ(manager->signalled().back(), FileProviderWorkingSetContainerItemIdentifier);
        auto evicted = manager->evicted();
        EXPECT_EQ(Items(evicted.begin() + static_cast<long>(evictedBefore), evicted.end()), c.evicted);
    }
}

TEST_F(CustomActionsTest, AnUnreadableTreeChangesNothing) {
    store({"A"}, {});
    server.reply(401, R"({"error":"signed out"})");
    // A 401 while reading the tree answers notAuthenticated.
    EXPECT_EQ(codeOf(perform("online", {"A"})), static_cast<std::int64_t>(Code::notAuthenticated));
    EXPECT_EQ(stored(), (tovik::SyncSelection{{"A"}, {}}));
    // The selection is kept as it was, and the manager is not asked for anything.
    EXPECT_TRUE(manager->calls().empty());
}

TEST_F(CustomActionsTest, WithoutAManagerTheSelectionIsStillSaved) {
    // No manager can be obtained, so nothing is signalled or evicted; the only manager call is the
    // failed lookup for domain "vault".
    manager->setGivesManager(false);
    server.reply(200, tree);
    EXPECT_FALSE(perform("online", {"B"}));
    // Onlining B from the empty starting selection leaves it empty.
    EXPECT_EQ(stored(), tovik::SyncSelection{});
    EXPECT_EQ(manager->calls(), std::vector<std::string>{"managerForDomain vault"});
}

} // namespace
} // namespace pandrel::test
