/*
 * Runs the app model against a test::LocalService that answers real API calls, not scripted
 * replies. Each test first calls signIn, which keeps the token in the fixture and returns a
 * TovikAPI bound to it, so data set up directly and the model's own calls share one account. SetUp
 * points AppConfig at the service's URL after the base fixture's setup, so a model started later
 * talks to that service.
 */
#include "kit/model/Folder.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/Profile.h"
#include "tests/app/core/ModelTest.h"
#include "tests/e2e/LocalService.h"

#include <fstream>

namespace pandrel {
namespace {

using test::await;
using test::waitUntil;

// The model against the stand-in service.
class AppModelServiceTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        tovik::AppConfig::setServer(service.url());
    }

    // Signs the fixed account in on the service and keeps the token, so storedSession(token) can
    // build a matching session for the model. Returns a client with that token for setting up data
    // directly.
    tovik::TovikAPI signIn() {
        token = service.signIn("ada@example.com");
        return tovik::TovikAPI(service.url(), token);
    }

    test::LocalService service;
    std::string token;
};

TEST_F(AppModelServiceTest, RecentShowsTheFiveLatestTransfers) {
    auto api = signIn();
    auto file = test::TestHome::root() / "data" / "notes.txt";
    std::ofstream(file) << "hello";
    // Six transfers are sent, one more than the recent list holds, so the model has to keep the
    // five newest, newest first, and drop Transfer 1.
    for (int i = 1; i <= 6; ++i)
        api.sendTransfer({file}, "Transfer " + std::to_string(i), std::nullopt, [](double) {});

    auto& m = start();
    m.completeSignIn(test::storedSession(token));
    // Recent is filled asynchronously after completeSignIn, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return m.recent().size() == 5; }));
    std::vector<std::string> titles;
    for (const auto& t : m.recent())
        titles.push_back(t.displayTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Transfer 6", "Transfer 5", "Transfer 4", "Transfer 3",
                                                "Transfer 2"}));
}

TEST_F(AppModelServiceTest, ThePollLoopStoresWhichFoldersAreShared) {
    auto api = signIn();
    auto shared = api.createFolder("Shared", std::nullopt);
    auto mine = api.createFolder("Mine", std::nullopt);
    // Only the first folder gets a share link, so the poll must tag it "l" and leave the other
    // untagged. takeChanged then lists just the one folder whose tag changed.
    api.folderShareLink(shared.id);

    // Saving the session before start makes the model begin signed in, so its poll pass reaches
    // the service.
    tovik::SessionStore::save(test::storedSession(token));
    start();
    pollOnce();
    EXPECT_EQ(tovik::FolderSharing::tag(shared.id), "l");
    EXPECT_EQ(tovik::FolderSharing::tag(mine.id), "");
    EXPECT_EQ(tovik::FolderSharing::takeChanged(), std::vector<std::string>{shared.id});
}

TEST_F(AppModelServiceTest, SignOutEndsTheSessionOnTheService) {
    auto api = signIn();
    auto& m = start();
    m.completeSignIn(test::storedSession(token));
    await(m.signOut());
    EXPECT_FALSE(m.session());
    // After signOut the service must refuse the old token. A successful profile call fails the
    // test, and the thrown APIError must be of the unauthorized kind.
    try {
        api.profile();
        ADD_FAILURE() << "the token still works";
    } catch (const tovik::APIError& e) {
        EXPECT_EQ(e.kind(), tovik::APIError::Case::unauthorized);
    }
}

} // namespace
} // namespace pandrel
