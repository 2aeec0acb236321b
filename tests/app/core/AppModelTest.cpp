/*
 * Tests AppModel on its own. ModelTest supplies a scripted server, a recording File Provider
 * domain registry (domains) and a log, and start builds the model, optionally with a period that
 * lets its timer run the poll loop. Helpers read and write the GTK bookmarks file that
 * FinderSidebar edits and read the sidebar.added default, so tests can check the sidebar attempt
 * from outside. The tests cover startup with and without a stored session, the sidebar try made
 * once per sign-in, tick counting in the poll loop, error handling that signs out only on
 * unauthorized, sign-out cleanup, and the refresh of recent transfers and status.
 */
#include "app/core/FinderSidebar.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fileprovider/FileProviderError.h"
#include "tests/app/core/ModelTest.h"

#include <QSignalSpy>
#include <condition_variable>
#include <filesystem>
#include <fstream>

namespace pandrel {
namespace {

using platform::FileProviderError;
using test::await;
using test::storedSession;
using test::waitUntil;

namespace fs = std::filesystem;

const platform::URL vaultURL = *platform::URL::parse("file:///home/ada/Pandrel");

// Builds the error handed to domains->setError, so that the named registry call fails with
// providerNotFound.
std::exception_ptr providerNotFound() {
    return std::make_exception_ptr(FileProviderError(FileProviderError::Code::providerNotFound));
}

// The model sets this flag once it has tried the sidebar, whether or not the try succeeded. Tests
// use it to tell that a try happened.
bool sidebarAdded() {
    return platform::UserDefaults::standard()->boolForKey("sidebar.added");
}

// Reads the whole GTK bookmarks file. An absent file reads as an empty string, because the stream
// fails at once.
std::string bookmarks() {
    std::ifstream in(FinderSidebar::bookmarksFile());
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent directories first, because ofstream does not create them.
void writeBookmarks(const std::string& text) {
    fs::create_directories(FinderSidebar::bookmarksFile().parent_path());
    std::ofstream(FinderSidebar::bookmarksFile()) << text;
}

// Every change signal of a model, counted.
struct Spies {
    // Each spy starts counting when it is constructed, so tests build Spies after start and leave
    // out the signals emitted during startup.
    explicit Spies(AppModel& m)
        : session(&m, &AppModel::sessionChanged), recent(&m, &AppModel::recentChanged),
          vaultEnabled(&m, &AppModel::vaultEnabledChanged),
          syncGeneration(&m, &AppModel::syncGenerationChanged), inSidebar(&m, &AppModel::inSidebarChanged) {}
    QSignalSpy session, recent, vaultEnabled, syncGeneration, inSidebar;
};

// Two transfers, newest first. t2 has a title and a link slug, t1 only a first filename. Used
// wherever a recent list of two is needed.
const std::string twoTransfers = R"({"transfers":[
    {"id":"t2","title":"Photos","created_at":"2024-05-02T10:00:00Z","link_slug":"abcdefghijkl"},
    {"id":"t1","first_filename":"a.pdf","created_at":"2024-05-01T10:00:00Z"}],"total":2})";

class AppModelTest : public test::ModelTest {};

TEST_F(AppModelTest, StartingSignedOutAddsNoDomainAndCountsNoPass) {
    auto& m = start();
    EXPECT_EQ(logged(), std::vector<std::string>{"Pandrel: session none"});
    EXPECT_FALSE(m.session());
    EXPECT_TRUE(m.recent().empty());
    EXPECT_TRUE(m.vaultEnabled());
    EXPECT_TRUE(m.inSidebar());
    EXPECT_EQ(m.syncGeneration(), 0);

    // While signed out, the poll ticks and both refreshes must do nothing: no domain call and no
    // server request.
    pollOnce();
    pollOnce();
    await(m.refreshStatus());
    await(m.refreshRecent());
    EXPECT_TRUE(domains->calls().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppModelTest, StartingSignedInAddsTheDomainThenTheSidebarEntryOnce) {
    // A favourite must already exist, because the vault goes after the last favourite and a list
    // without one gets nothing.
    writeBookmarks("file:///home/ada/Music\n");
    domains->setUserVisibleURL(vaultURL);
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();
    EXPECT_EQ(m.session(), storedSession("tok"));
    // The sidebar entry is written asynchronously after the domain is added, so the test waits
    // until the file holds the vault line.
    ASSERT_TRUE(waitUntil([&] { return bookmarks().find("Pandrel Pandrel") != std::string::npos; }));
    EXPECT_TRUE(sidebarAdded());
    EXPECT_EQ(domains->arguments("addDomain"), std::vector<std::string>{"vault"});
    EXPECT_EQ(domains->domains(), (std::vector<platform::FileProviderDomain>{{"vault", "Pandrel", true}}));
    EXPECT_EQ(logged(), (std::vector<std::string>{"Pandrel: session loaded",
                                                  "Pandrel: File Provider domain added, error: nil"}));
}

TEST_F(AppModelTest, AFailedDomainAddStillLeadsToTheSidebarAttempt) {
    writeBookmarks("file:///home/ada/Music\n");
    domains->setUserVisibleURL(vaultURL);
    // addDomain fails here, yet the model must still go on to the sidebar and log the error's text
    // where a success logs nil.
    domains->setError("addDomain", providerNotFound());
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();
    QSignalSpy inSidebar(&m, &AppModel::inSidebarChanged);
    ASSERT_TRUE(waitUntil([&] { return bookmarks().find("Pandrel Pandrel") != std::string::npos; }));
    EXPECT_TRUE(sidebarAdded());
    EXPECT_EQ(logged().at(1),
              "Pandrel: File Provider domain added, error: " +
                  std::string(FileProviderError(FileProviderError::Code::providerNotFound).what()));
    EXPECT_TRUE(m.inSidebar());
    EXPECT_EQ(inSidebar.count(), 0); // it was true already
}

TEST_F(AppModelTest, TheSidebarIsTriedOncePerSignInEvenWhenTheTryFailed) {
    domains->setUserVisibleURL(vaultURL); // with no favourites to follow, the insertion fails
    auto& m = start();
    // Called directly while signed out. With no favourites the insertion fails and inSidebar turns
    // false, yet sidebar.added is still set.
    m.addToSidebarOnce();
    ASSERT_TRUE(waitUntil([&] { return !m.inSidebar(); }));
    EXPECT_TRUE(sidebarAdded());
    m.addToSidebarOnce(); // returns at once: the flag is set
    // Only one location lookup was made, which shows the second call stopped before it reached the
    // registry.
    EXPECT_EQ(domains->arguments("getUserVisibleURLForItemIdentifier").size(), 1u);
}

TEST_F(AppModelTest, TheTickCountSurvivesSignOutAndSignIn) {
    // Folders are fetched on ticks 1, 4 and 7, that is, whenever tick minus one is a multiple of
    // three. The two polls made while signed out do not count as ticks. After sign-in the count
    // therefore resumes at 6, and the next fetch comes on tick 7 with the new token.
    auto folderFetches = [&] { return requestsTo("api/vault/folders").size(); };
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();
    std::vector<std::size_t> fetches;
    for (int tick = 1; tick <= 5; ++tick) {
        pollOnce();
        fetches.push_back(folderFetches());
    }
    EXPECT_EQ(fetches, (std::vector<std::size_t>{1, 1, 1, 2, 2})); // ticks 1 and 4 fetch
    EXPECT_EQ(requestsTo("api/vault/folders").at(0).query, "parent_id=all");
    EXPECT_EQ(requestsTo("api/vault/folders").at(0).header("Authorization"), "Bearer tok");

    // An unauthorized error passed to errorMessage signs the model out, as
    // ErrorMessagesSignOutOnlyForUnauthorized checks.
    m.errorMessage(std::make_exception_ptr(tovik::APIError::unauthorized()));
    pollOnce();
    pollOnce();
    EXPECT_EQ(folderFetches(), 2u);
    // While signed out the polls neither fetch nor signal the working set, so there are still five
    // signals, one for each tick so far.
    EXPECT_EQ(domains->signalled().size(), 5u);

    m.completeSignIn(storedSession("tok2"));
    pollOnce(); // tick 6
    EXPECT_EQ(folderFetches(), 2u);
    pollOnce(); // tick 7
    EXPECT_EQ(folderFetches(), 3u);
    EXPECT_EQ(requestsTo("api/vault/folders").back().header("Authorization"), "Bearer tok2");
    // One working-set signal for each counted tick, seven in all, each naming the working-set
    // container.
    EXPECT_EQ(domains->signalled(),
              std::vector<std::string>(7, platform::FileProviderWorkingSetContainerItemIdentifier));
}

TEST_F(AppModelTest, AFetchStoresTheSharingStateAndAFailedOneStillSignals) {
    // collaborator_count 2 gives f1 the tag "c2". f2 has neither collaborators nor a link, so only
    // f1 is reported as changed.
    server.reply(200,
                 R"([{"id":"f1","name":"Team","created_at":"2024-01-01T00:00:00Z","collaborator_count":2},
                          {"id":"f2","name":"Mine","created_at":"2024-01-01T00:00:00Z"}])");
    tovik::SessionStore::save(storedSession("tok"));
    start();
    pollOnce();
    EXPECT_EQ(tovik::FolderSharing::tag(std::string("f1")), "c2");
    EXPECT_EQ(tovik::FolderSharing::takeChanged(), std::vector<std::string>{"f1"});

    pollOnce();
    pollOnce();
    // The 401 is queued for the next folder fetch, which is tick 4. Ticks 2 and 3 send no folder
    // request.
    server.reply(401);
    pollOnce(); // tick 4: unauthorized is swallowed, the state stays, the session too
    EXPECT_EQ(tovik::FolderSharing::tag(std::string("f1")), "c2");
    EXPECT_TRUE(model->session());
    // The working set is still signalled on the failed tick: four signals in four ticks.
    EXPECT_EQ(domains->signalled().size(), 4u);
}

TEST_F(AppModelTest, ThePollLoopRunsByItself) {
    tovik::SessionStore::save(storedSession("tok"));
    // With a 5 ms period the model's own timer drives the ticks. Four signals mean at least four
    // ticks, and those include ticks 1 and 4, which gives two fetches.
    start(std::chrono::milliseconds(5));
    ASSERT_TRUE(waitUntil([&] { return domains->signalled().size() >= 4; }));
    EXPECT_GE(requestsTo("api/vault/folders").size(), 2u);
}

TEST_F(AppModelTest, WithoutAManagerThePollLoopSignalsNothing) {
    // Without a manager the folder fetch still runs, but nothing can signal the working set.
    domains->setGivesManager(false);
    tovik::SessionStore::save(storedSession("tok"));
    start();
    pollOnce();
    EXPECT_EQ(requestsTo("api/vault/folders").size(), 1u);
    EXPECT_TRUE(domains->signalled().empty());
}

// A reply that the test lets through when it chooses, to land after something else happened.
class HeldReply {
public:
    // Runs on the thread that serves the request. It counts the arrival, wakes any waiter, then
    // blocks until release and returns the reply unchanged.
    test::Reply wait(test::Reply reply) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // The predicate covers spurious wakeups, and also a release that came before this wait.
        changed_.wait(lock, [&] { return released_; });
        return reply;
    }
    // Read under the mutex because the serving thread writes it.
    int arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Once released, every current and later wait returns at once. There is no way to hold replies
    // again.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

// The folder poll and the recent refresh are both held in flight while the model signs out, then
// released. Both results must still be applied.
TEST_F(AppModelTest, RepliesLandingAfterASignOutAreStillApplied) {
    HeldReply held;
    server.handle([&](const test::RecordedRequest& r) {
        if (r.path == "/api/vault/folders")
            return held.wait(
                {200,
                 R"([{"id":"f1","name":"T","created_at":"2024-01-01T00:00:00Z","has_active_link":true}])"});
        if (r.path == "/api/transfers")
            return held.wait({200, twoTransfers});
        return test::Reply{404};
    });
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();

    auto* timer = m.findChild<QTimer*>(QStringLiteral("pollTimer"));
    // The timer is found by its object name and started with zero delay, so a tick runs on the
    // next pass of the event loop.
    timer->start(0);
    auto refreshed = m.refreshRecent();
    // Waiting for two arrivals makes sure both requests went out before the sign-out.
    ASSERT_TRUE(waitUntil([&] { return held.arrived() == 2; }));
    m.errorMessage(std::make_exception_ptr(tovik::APIError::unauthorized()));
    EXPECT_FALSE(m.session());
    held.release();

    await(refreshed);
    EXPECT_EQ(m.recent().size(), 2u);
    // After the late tick completes, the timer must end up active with the interval named never,
    // not stopped.
    ASSERT_TRUE(waitUntil([&] { return timer->interval() == never.count() && timer->isActive(); }));
    EXPECT_EQ(tovik::FolderSharing::tag(std::string("f1")), "l");
    // The tick that completed after the sign-out still signalled once.
    EXPECT_EQ(domains->signalled().size(), 1u);
}

TEST_F(AppModelTest, ErrorMessagesSignOutOnlyForUnauthorized) {
    struct Case {
        std::exception_ptr error;
        std::string text;
        bool signsOut;
    } cases[] = {
        {std::make_exception_ptr(tovik::APIError::unauthorized()), "You are signed out. Sign in again.",
         true},
        {std::make_exception_ptr(tovik::APIError::cursorExpired()), tovik::APIError::cursorExpired().what(),
         false},
        {std::make_exception_ptr(tovik::APIError::server(500, "boom")), "boom", false},
        {std::make_exception_ptr(tovik::APIError::transport("offline")), "offline", false},
        {std::make_exception_ptr(std::runtime_error("disk full")), "disk full", false},
    };
    // Each case restarts from a stored session with sidebar.added and a kept selection set, so the
    // checks can show that only unauthorized clears the session and that nothing else is cleared.
    for (const auto& c : cases) {
        tovik::SessionStore::save(storedSession("tok"));
        platform::UserDefaults::standard()->setBool(true, "sidebar.added");
        tovik::SyncPrefs::save({{"f1"}, {}});
        auto& m = start();
        QSignalSpy session(&m, &AppModel::sessionChanged);
        // Unauthorized gets a fixed prompt. cursorExpired gets its own what(), server and
        // transport errors their message, and any other exception its what().
        EXPECT_EQ(m.errorMessage(c.error).toStdString(), c.text);
        EXPECT_EQ(!m.session(), c.signsOut) << c.text;
        EXPECT_EQ(!tovik::SessionStore::load(), c.signsOut) << c.text;
        EXPECT_EQ(session.count(), c.signsOut ? 1 : 0) << c.text;
        // Nothing else is cleared.
        EXPECT_TRUE(sidebarAdded());
        EXPECT_EQ(tovik::SyncPrefs::selection().kept, tovik::SyncSelection::IDs{"f1"});
        EXPECT_TRUE(domains->arguments("removeDomain").empty());
    }
}

TEST_F(AppModelTest, SignOutWhileSignedOutStillCleansUpEverything) {
    writeBookmarks("file:///home/ada/Music\nfile:///home/ada/Pandrel Pandrel\n");
    domains->setUserVisibleURL(vaultURL);
    domains->setDomains({{"vault", "Pandrel", true}});
    platform::UserDefaults::standard()->setBool(true, "sidebar.added");
    tovik::SyncPrefs::save({{"f1"}, {"root"}});
    // Gives f1 sharing state, so that the sign-out's clearing of it can be seen.
    tovik::FolderSharing::update(std::vector<tovik::Folder>{{"f1", {}, "T", {}, {}, 3, {}}}, true, true);
    auto& m = start();
    Spies spies(m);

    await(m.signOut());
    EXPECT_EQ(bookmarks(), "file:///home/ada/Music\n");
    EXPECT_FALSE(sidebarAdded());
    auto logout = requestsTo("api/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].method, "POST");
    EXPECT_FALSE(logout[0].header("Authorization"));
    EXPECT_EQ(tovik::SyncPrefs::selection(), tovik::SyncSelection{});
    EXPECT_EQ(tovik::FolderSharing::tag(std::string("f1")), "");
    ASSERT_TRUE(waitUntil([&] { return domains->domains().empty(); }));
    EXPECT_EQ(domains->arguments("removeDomain"), std::vector<std::string>{"vault"});
    // Session and recent were empty already, so clearing them emits nothing.
    EXPECT_EQ(spies.session.count() + spies.recent.count(), 0);
}

TEST_F(AppModelTest, SignOutForgetsTheSessionAndTransfersButKeepsTheRest) {
    server.handle([](const test::RecordedRequest& r) {
        return r.path == "/api/transfers" ? test::Reply{200, twoTransfers} : test::Reply{204};
    });
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();
    await(m.refreshRecent());
    // Raises the generation to 1 before the spies attach, so the later 1 shows that sign-out left
    // it alone.
    m.applySelection({{"root"}, {}}, tovik::FolderTree(tovik::FolderTree::Parents{}));
    Spies spies(m);

    await(m.signOut());
    EXPECT_EQ(requestsTo("api/auth/logout").at(0).header("Authorization"), "Bearer tok");
    EXPECT_FALSE(m.session());
    EXPECT_FALSE(tovik::SessionStore::load());
    EXPECT_TRUE(m.recent().empty());
    EXPECT_EQ(m.syncGeneration(), 1);
    EXPECT_EQ(spies.session.count(), 1);
    EXPECT_EQ(spies.recent.count(), 1);
    EXPECT_EQ(spies.vaultEnabled.count() + spies.inSidebar.count() + spies.syncGeneration.count(), 0);
}

TEST_F(AppModelTest, RefreshRecentTakesTheFiveLatestAndKeepsThemOnFailure) {
    server.reply(200, twoTransfers);
    server.reply(200, twoTransfers);
    server.reply(500, R"({"error":"down"})");
    server.reply(401);
    auto& m = start();
    await(m.refreshRecent()); // signed out: nothing asked
    EXPECT_TRUE(server.requests().empty());

    // completeSignIn starts a refresh by itself, which takes the first queued reply. The loop
    // below consumes the other three in order: the same list again, the 500 and the 401.
    m.completeSignIn(storedSession("tok"));
    QSignalSpy recent(&m, &AppModel::recentChanged);
    ASSERT_TRUE(waitUntil([&] { return m.recent().size() == 2; }));
    EXPECT_EQ(requestsTo("api/transfers").at(0).query, "limit=5&offset=0");
    for (int i = 0; i < 3; ++i)
        await(m.refreshRecent());
    EXPECT_EQ(m.recent().at(0).id, "t2");
    EXPECT_EQ(recent.count(), 1); // the same list again, then two failures: no further change
    EXPECT_TRUE(m.session());
}

TEST_F(AppModelTest, RefreshStatusReadsTheSwitchAndTheFavourites) {
    writeBookmarks("file:///home/ada/Music\n");
    platform::UserDefaults::standard()->setBool(true, "sidebar.added");
    tovik::SessionStore::save(storedSession("tok"));
    auto& m = start();
    ASSERT_TRUE(waitUntil([&] { return !domains->domains().empty(); })); // the domain added at start
    Spies spies(m);
    // Two domains share the vault identifier and the first is disabled. refreshStatus must report
    // the vault disabled, and since the favourites lack the vault, inSidebar turns false.
    domains->setDomains({{"other", "Other", false}, {"vault", "Pandrel", false}, {"vault", "Pandrel", true}});
    domains->setUserVisibleURL(vaultURL);
    await(m.refreshStatus());
    EXPECT_FALSE(m.vaultEnabled());
    EXPECT_FALSE(m.inSidebar());
    // A second, identical refresh must not emit again, so each count stays at one.
    await(m.refreshStatus());
    EXPECT_EQ(spies.vaultEnabled.count(), 1);
    EXPECT_EQ(spies.inSidebar.count(), 1);

    writeBookmarks("file:///home/ada/Music\nfile:///home/ada/Pandrel\n");
    domains->setError("getDomains", providerNotFound()); // no registry: treated as no domain
    await(m.refreshStatus());
    EXPECT_TRUE(m.vaultEnabled());
    EXPECT_TRUE(m.inSidebar());

    writeBookmarks("file:///home/ada/Music\n");
    domains->setGivesManager(false); // no location: inSidebar stays
    await(m.refreshStatus());
    EXPECT_TRUE(m.inSidebar());
}

TEST_F(AppModelTest, AddToFinderSidebarFollowsTheListsAnswer) {
    auto& m = start();
    await(m.addToFinderSidebar()); // no location: no change
    EXPECT_TRUE(m.inSidebar());
    EXPECT_FALSE(fs::exists(FinderSidebar::bookmarksFile()));

    domains->setUserVisibleURL(vaultURL);
    await(m.addToFinderSidebar()); // no favourites to follow
    EXPECT_FALSE(m.inSidebar());

    writeBookmarks("file:///home/ada/Music\n");
    await(m.addToFinderSidebar());
    EXPECT_TRUE(m.inSidebar());
    EXPECT_EQ(bookmarks(), "file:///home/ada/Music\nfile:///home/ada/Pandrel Pandrel\n");
}

TEST_F(AppModelTest, CompleteSignInStoresAdoptsAndNotifiesOnlyOnChange) {
    auto& m = start();
    Spies spies(m);
    m.completeSignIn(storedSession("tok"));
    EXPECT_EQ(tovik::SessionStore::load(), storedSession("tok"));
    EXPECT_EQ(m.session(), storedSession("tok"));
    m.completeSignIn(storedSession("tok"));
    EXPECT_EQ(spies.session.count(), 1);
    // Every call stores the session, but the signal fires only when the value differs. An expiry
    // one second later counts as a different session.
    auto other = storedSession("tok");
    other.expiresAt.secondsSinceReferenceDate += 1;
    m.completeSignIn(other);
    EXPECT_EQ(spies.session.count(), 2);
    // Each call adds the domain again, whether or not the session changed, which makes three
    // addDomain calls in all.
    ASSERT_TRUE(waitUntil([&] { return domains->arguments("addDomain").size() == 3; }));
}

} // namespace
} // namespace pandrel
