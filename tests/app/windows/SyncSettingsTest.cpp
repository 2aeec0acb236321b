/*
 * Drives the Sync tab of the settings window through its widgets, the way a user would, and checks
 * what the folder list shows and what the saved selection and the file-provider domains then hold.
 * SyncSettingsTest signs one account into a local test::LocalService and creates folders through
 * the API before the window opens. It then opens the window, waits for the first load and reads
 * rows back from the list model. The helpers find rows by title and click inside the rectangles
 * that each row's look reports, so the real hit areas are tested. SyncSettingsFailureTest opens
 * the same window against the base fixture's recording server, whose canned or held replies drive
 * the error and reload cases.
 */
#include "app/windows/SyncSettings.h"

#include "app/windows/FolderList.h"
#include "app/windows/SettingsView.h"
#include "kit/model/SyncPrefs.h"
#include "tests/app/windows/ViewTest.h"
#include "tests/e2e/LocalService.h"

#include <QAccessible>
#include <QStackedWidget>
#include <QTabWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pandrel {
namespace {

using test::waitUntil;
using tovik::CheckState;

// The Sync tab, in the settings window, against the stand-in service.
class SyncSettingsTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The server address is set before signing in and before any API object exists, so the
        // sign-in and every later request go to this service.
        tovik::AppConfig::setServer(service.url());
        token = service.signIn("ada@example.com");
        // The API client carries the signed-in token, so folders can be created on the account
        // before the window opens and loads them.
        api.emplace(service.url(), token);
    }
    void TearDown() override {
        // The view is built with a raw pointer to the model, so it is destroyed before the base
        // fixture tears the model down.
        view.reset();
        ViewTest::TearDown();
    }

    std::string folder(const std::string& name, const std::optional<std::string>& parent = std::nullopt) {
        return api->createFolder(name, parent).id;
    }

    // With signedIn, a stored session holding the token is saved before start(), so the model
    // starts signed in; without it, the model starts with no session. Tab index 1 is selected and
    // the window shown, and the tests then wait for its load.
    SyncSettings& open(bool signedIn = true) {
        if (signedIn)
            tovik::SessionStore::save(test::storedSession(token));
        start();
        view = std::make_unique<SettingsView>(model.get(), &scenes);
        view->tabs()->setCurrentIndex(1);
        view->show();
        return *view->sync();
    }
    void waitForLoad() {
        // Fatal on time-out, so a test never goes on to read rows from a list that did not load.
        ASSERT_TRUE(waitUntil([&] { return view->sync()->loaded(); }));
    }

    FolderListView* list() const { return view->findChild<FolderListView*>(QStringLiteral("folderList")); }
    FolderListModel* rows() const { return view->sync()->listModel(); }
    // The names of the rows, indented by two spaces a level.
    QStringList shown() const {
        QStringList out;
        // A row at depth 2 gets four spaces, so 2024 under Reports under Documents reads "
        // 2024".
        for (int i = 0; i < rows()->rowCount(); ++i)
            out << QString(2 * static_cast<int>(rows()->rows()[i].depth), u' ') + rows()->look(i).title;
        return out;
    }
    int rowOf(const QString& name) const {
        for (int i = 0; i < rows()->rowCount(); ++i)
            if (rows()->look(i).title == name)
                return i;
        // A missing row is a non-fatal failure; 0 is returned so the test carries on and reports
        // its other checks.
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    CheckState stateOf(const QString& name) const { return rows()->look(rowOf(name)).state; }
    QString page() const {
        return view->findChild<QStackedWidget*>(QStringLiteral("folderContent"))
            ->currentWidget()
            ->objectName();
    }

    // Clicks as a person does, on the row's arrow or its check box.
    void clickArrow(const QString& name) {
        int row = rowOf(name);
        // Scrolling first keeps the row inside the viewport; a row out of view would give a
        // rectangle that the click cannot reach.
        list()->scrollTo(rows()->index(row));
        QRect at = rows()->look(row).disclosureRect(list()->visualRect(rows()->index(row)));
        // The arrow's rectangle comes from the row's look, placed within the row's visual
        // rectangle, so the click lands where the row draws its arrow.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at.center());
    }
    void clickBox(const QString& name) {
        int row = rowOf(name);
        list()->scrollTo(rows()->index(row));
        QRect at = rows()->look(row).keepRect(list()->visualRect(rows()->index(row)));
        // The click lands 8 pixels in from the left edge of the check box area, halfway down.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at.topLeft() + QPoint(8, at.height() / 2));
    }
    void clickRoot() {
        auto* root = find<RootRow>(view.get(), QStringLiteral("rootRow"));
        // The root row is its own widget, found by name, not a row of the list model.
        QTest::mouseClick(root, Qt::LeftButton, {}, root->keepRect().center());
    }

    test::LocalService service;
    std::string token;
    // Optional so that it can be built in SetUp, once the service URL and the token exist.
    std::optional<tovik::TovikAPI> api;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SyncSettingsTest, ListsTheFoldersInTheFileManagersOrder) {
    folder("Folder 10");
    const auto two = folder("Folder 2");
    folder("beta");
    folder("Alpha");
    folder("Sub", two);
    open();
    waitForLoad();
    // Case is ignored and numbers compare by value: "beta" sits between "Alpha" and "Folder 2",
    // and "Folder 2" comes before "Folder 10". Sub stays hidden because nothing is expanded yet.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                    QStringLiteral("Folder 2"), QStringLiteral("Folder 10")}));
    // A collapsed folder still reports that it has a sub-folder.
    EXPECT_TRUE(rows()->look(rowOf(QStringLiteral("Folder 2"))).hasChildren);
    EXPECT_FALSE(rows()->look(rowOf(QStringLiteral("Alpha"))).hasChildren);
}

TEST_F(SyncSettingsTest, ExpandsAndCollapsesKeepingOpenSubFolders) {
    const auto docs = folder("Documents");
    const auto reports = folder("Reports", docs);
    folder("2024", reports);
    folder("Letters", docs);
    folder("Photos");
    open();
    waitForLoad();

    clickArrow(QStringLiteral("Documents"));
    clickArrow(QStringLiteral("Reports"));
    // Letters sorts before Reports under Documents, and Reports, expanded second, shows 2024 two
    // levels in.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Documents"), QStringLiteral("  Letters"),
                                    QStringLiteral("  Reports"), QStringLiteral("    2024"),
                                    QStringLiteral("Photos")}));
    // A level deeper is 22 further in, its check box too.
    const QRect row = list()->visualRect(rows()->index(0));
    // Both check box rectangles are taken against row 0's rectangle, so only the depth differs:
    // Letters at depth 1 against Documents at depth 0 gives 22.
    EXPECT_EQ(rows()->look(rowOf(QStringLiteral("  Letters").trimmed())).keepRect(row).left() -
                  rows()->look(0).keepRect(row).left(),
              22);
    screenshot(view.get(), "settings-sync");

    // Collapsing Documents hides all three rows below it.
    clickArrow(QStringLiteral("Documents"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Documents"), QStringLiteral("Photos")}));
    clickArrow(QStringLiteral("Documents"));
    // Expanding again brings back all five rows, so Reports kept its open state while it was
    // hidden.
    EXPECT_EQ(shown().size(), 5);
}

TEST_F(SyncSettingsTest, AssistiveTechnologyFindsBothButtonsOfARow) {
    const auto docs = folder("Documents");
    folder("Letters", docs);
    folder("Photos");
    open();
    waitForLoad();
    // Child 0 of a row's accessible interface is its arrow button, child 1 its check box.
    auto button = [&](const QString& name, int which) {
        return QAccessible::queryAccessibleInterface(list())->child(rowOf(name))->child(which);
    };
    QAccessibleInterface* arrow = button(QStringLiteral("Documents"), 0);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->role(), QAccessible::Button);
    EXPECT_EQ(arrow->text(QAccessible::Name), QStringLiteral("Expand"));

    // The label says what the arrow does next, however it was last used.
    list()->setFocus();
    // Focus and a current index on Documents let the arrow keys act on that row.
    list()->setCurrentIndex(rows()->index(rowOf(QStringLiteral("Documents"))));
    struct Case {
        const char* how;
        std::function<void()> toggle;
        QString label;
        int rows;
    } cases[] = {
        {"click", [&] { clickArrow(QStringLiteral("Documents")); }, QStringLiteral("Collapse"), 3},
        {"left key", [&] { QTest::keyClick(list(), Qt::Key_Left); }, QStringLiteral("Expand"), 2},
        {"right key", [&] { QTest::keyClick(list(), Qt::Key_Right); }, QStringLiteral("Collapse"), 3},
        {"press action",
         [&] { arrow->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
         QStringLiteral("Expand"), 2},
    };
    // The cases run in order on one row, each undoing the last. Collapsed, there are 2 top rows;
    // the click opens Documents to 3 rows, Left closes it, Right opens it, and the press action
    // closes it again. Each label names the next action, so "Collapse" goes with expanded.
    for (const auto& c : cases) {
        c.toggle();
        EXPECT_EQ(arrow->text(QAccessible::Name), c.label) << c.how;
        EXPECT_EQ(arrow->state().expanded, c.label == u"Collapse") << c.how;
        EXPECT_EQ(rows()->rowCount(), c.rows) << c.how;
    }

    // A folder without sub-folders has its arrow's place, unseen and unusable.
    QAccessibleInterface* leaf = button(QStringLiteral("Photos"), 0);
    EXPECT_TRUE(leaf->state().invisible);
    // No action names, so assistive technology is offered nothing to do on the hidden arrow.
    EXPECT_TRUE(leaf->actionInterface()->actionNames().isEmpty());

    QAccessibleInterface* keep = button(QStringLiteral("Documents"), 1);
    EXPECT_EQ(keep->role(), QAccessible::CheckBox);
    EXPECT_EQ(keep->text(QAccessible::Name), QStringLiteral("Documents"));
    EXPECT_EQ(keep->text(QAccessible::Description), QStringLiteral("Online only"));
    // The toggle action alone keeps the folder; the description and the checked state follow it.
    keep->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(keep->text(QAccessible::Description), QStringLiteral("Kept on this Mac"));
    EXPECT_TRUE(keep->state().checked);
}

TEST_F(SyncSettingsTest, ACheckBoxKeepsOrFreesItsFolderAndTheParentFollows) {
    const auto docs = folder("Documents");
    const auto reports = folder("Reports", docs);
    folder("Letters", docs);
    open();
    waitForLoad();
    clickArrow(QStringLiteral("Documents"));

    clickBox(QStringLiteral("Reports"));
    EXPECT_TRUE(tovik::SyncPrefs::selection().keepsFolder(reports));
    EXPECT_EQ(stateOf(QStringLiteral("Reports")), CheckState::checked);
    // Keeping one of Documents' two sub-folders makes Documents mixed, and the root row mixed as
    // well.
    EXPECT_EQ(stateOf(QStringLiteral("Documents")), CheckState::mixed);
    EXPECT_EQ(find<RootRow>(view.get(), QStringLiteral("rootRow"))->state(), CheckState::mixed);
    screenshot(view.get(), "settings-sync-kept");

    clickBox(QStringLiteral("Documents")); // mixed: kept whole
    EXPECT_EQ(stateOf(QStringLiteral("Documents")), CheckState::checked);
    EXPECT_EQ(stateOf(QStringLiteral("Letters")), CheckState::checked);

    clickBox(QStringLiteral("Documents")); // checked: online only
    EXPECT_EQ(stateOf(QStringLiteral("Reports")), CheckState::unchecked);
    // Freeing Documents freed its kept sub-folder too, leaving no kept folder at all.
    EXPECT_TRUE(tovik::SyncPrefs::selection().kept.empty());
    // The model told the file-provider service, and evicted what became online only.
    ASSERT_TRUE(waitUntil([&] { return !domains->evicted().empty(); }));
    // Only Documents itself is evicted, not each sub-folder that had been kept.
    EXPECT_EQ(domains->evicted(), std::vector<platform::FileProviderItemIdentifier>{docs});

    clickRoot();
    EXPECT_TRUE(tovik::SyncPrefs::selection().keepsFolder("root"));
    // Keeping the root makes every folder kept, Reports included.
    EXPECT_EQ(stateOf(QStringLiteral("Reports")), CheckState::checked);
}

TEST_F(SyncSettingsTest, WithoutFoldersTheRootRowStillWorks) {
    auto& s = open();
    waitForLoad();
    // An account with no folders shows the empty page rather than the list.
    EXPECT_EQ(page(), QStringLiteral("noFoldersPage"));
    EXPECT_TRUE(s.outline().isEmpty());
    clickRoot();
    // The root row takes the click and turns checked even with no folder to show.
    EXPECT_EQ(find<RootRow>(view.get(), QStringLiteral("rootRow"))->state(), CheckState::checked);
}

TEST_F(SyncSettingsTest, SignedOutAsksNothing) {
    open(false);
    waitForLoad();
    // Signed out, the load still reports finished, and the empty page shows.
    EXPECT_EQ(page(), QStringLiteral("noFoldersPage"));
}

// Against a recording server: failures, and a slow reply.
class SyncSettingsFailureTest : public test::ViewTest {
protected:
    void TearDown() override {
        view.reset();
        ViewTest::TearDown();
    }
    SettingsView& open() {
        // A saved session makes the model start signed in, so opening the tab sends a folder
        // request to the recording server.
        tovik::SessionStore::save(test::storedSession("token"));
        start();
        view = std::make_unique<SettingsView>(model.get(), &scenes);
        view->tabs()->setCurrentIndex(1);
        view->show();
        return *view;
    }
    std::unique_ptr<SettingsView> view;
};

TEST_F(SyncSettingsFailureTest, AFailedLoadShowsTheErrorInRed) {
    // The error field of this body is what the folderError label must show.
    server.reply(500, R"({"error":"The vault is resting."})");
    auto& v = open();
    ASSERT_TRUE(waitUntil([&] { return v.sync()->loaded(); }));
    EXPECT_EQ(textOf(&v, QStringLiteral("folderError")), QStringLiteral("The vault is resting."));
    EXPECT_TRUE(model->session()); // only an unauthorized reply signs out
    screenshot(&v, "settings-sync-error");
}

TEST_F(SyncSettingsFailureTest, AnUnauthorizedLoadSignsOut) {
    server.reply(401, "{}");
    auto& v = open();
    ASSERT_TRUE(waitUntil([&] { return v.sync()->loaded(); }));
    // A 401 shows the unauthorized error's own message, not the body, which here is an empty JSON
    // object.
    EXPECT_EQ(textOf(&v, QStringLiteral("folderError")),
              QString::fromStdString(tovik::APIError::unauthorized().what()));
    EXPECT_FALSE(model->session());
    // The stored session is removed too, not only the one in the model.
    EXPECT_FALSE(tovik::SessionStore::load());
}

TEST_F(SyncSettingsFailureTest, TheListStaysWhileTheNextLoadRuns) {
    // Shared with the server's thread, which may still be answering when the test has returned.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        void set(bool value) {
            {
                // The flag changes under the lock so the waiting handler's predicate sees it;
                // notifying after the lock is released lets the woken handler take the lock at
                // once.
                std::lock_guard lock(mutex);
                hold = value;
            }
            changed.notify_all();
        }
    };
    // Captured by value in the handler, the shared pointer keeps the gate alive for as long as the
    // handler itself.
    auto gate = std::make_shared<Gate>();
    server.handle([gate](const test::RecordedRequest&) {
        std::unique_lock lock(gate->mutex);
        // Each request waits here while hold is set; the first load runs with hold false and
        // passes straight through.
        gate->changed.wait(lock, [&] { return !gate->hold; });
        return test::Reply(200, R"([{"id":"a","name":"Alpha","created_at":"2026-01-01T00:00:00Z"}])");
    });
    auto& v = open();
    ASSERT_TRUE(waitUntil([&] { return v.sync()->loaded(); }));
    ASSERT_EQ(v.sync()->listModel()->rowCount(), 1);
    // From here on, the next request blocks in the handler.
    gate->set(true);
    v.tabs()->setCurrentIndex(0);
    v.tabs()->setCurrentIndex(1); // on screen again: a new load, held by the server
    // The second request has reached the server and is held there, so the view is now mid-load.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // The old single row is still listed while the new load is pending.
    EXPECT_EQ(v.sync()->listModel()->rowCount(), 1);
    // Releasing the gate lets the held reply go out, so the server thread can finish.
    gate->set(false);
}

} // namespace
} // namespace pandrel
