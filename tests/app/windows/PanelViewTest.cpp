/*
 * Tests the tray panel view inside its PanelWindow, running on the model with a recording server
 * that the fixture scripts to answer the transfer list. open() may save a session first, then
 * starts the model and pops the window up. rows(), menuEntries() and trigger() read the visible
 * recent rows from top to bottom and the settings menu, filling the menu first each time. The
 * tests check the signed-out and signed-in states, transfer titles and details, link copying, the
 * vault row's status and the footer links, through what the panel shows and the calls that
 * `scenes` and `desktop` record.
 */
#include "app/windows/PanelView.h"

#include "app/program/PanelWindow.h"
#include "app/windows/RecentRow.h"
#include "app/windows/VaultRow.h"
#include "kit/model/Format.h"
#include "kit/model/SyncPrefs.h"
#include "tests/app/windows/ViewTest.h"

#include <QMenu>
#include <nlohmann/json.hpp>

namespace pandrel {
namespace {

using test::waitUntil;

// A transfer as the server's JSON gives it, with defaults of 2048 bytes, two downloads, active
// status and a twelve-character slug; keys in `extra` overwrite a default or add a field.
nlohmann::json transfer(const std::string& id, const std::string& title, nlohmann::json extra = {}) {
    nlohmann::json t = {{"id", id},           {"title", title},
                        {"total_size", 2048}, {"download_count", 2},
                        {"status", "active"}, {"link_slug", "abcdefghijkl"}};
    for (auto& [key, value] : extra.items())
        t[key] = value;
    return t;
}

// The panel in its window, on the model; the server answers the transfer list with `transfers`.
class PanelViewTest : public test::ViewTest {
protected:
    // A list, never one json value: a braced single transfer would read as the transfer itself
    // with some compilers and as a list of one with others.
    void serveTransfers(std::vector<nlohmann::json> list) {
        const nlohmann::json transfers = list;
        // The handler keeps its own copy of the list; any path other than the transfer list gets
        // 404 with a JSON error body, and "total" is the list's length.
        server.handle([transfers](const test::RecordedRequest& r) {
            if (r.path == "/api/transfers")
                return test::Reply(
                    200, nlohmann::json{{"transfers", transfers}, {"total", transfers.size()}}.dump());
            return test::Reply(404, R"({"error":"no"})");
        });
    }

    PanelView& open(bool signedIn) {
        // A session saved before start() lets the model begin signed in; without one the panel
        // starts signed out.
        if (signedIn)
            tovik::SessionStore::save(test::storedSession("token"));
        start();
        window = std::make_unique<PanelWindow>(model.get(), &scenes);
        window->popUp({});
        panel = window->view();
        return *panel;
    }

    std::vector<RecentRow*> rows() const {
        std::vector<RecentRow*> found;
        // Hidden row widgets are left out, and sorting by y gives top-to-bottom order whatever the
        // child order is.
        for (auto* row : panel->findChildren<RecentRow*>(QStringLiteral("recentRow")))
            if (row->isVisible())
                found.push_back(row);
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return found;
    }

    // The entries of the settings menu as it opens: texts, "-" for a separator.
    QStringList menuEntries() const {
        // The menu is filled as it opens, so it is filled here first to reflect the current state.
        panel->fillSettingsMenu();
        QStringList entries;
        for (QAction* action : panel->settingsMenu()->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }
    void trigger(const QString& name) {
        panel->fillSettingsMenu();
        // Actions are found by object name, not by their shown text.
        auto* action = panel->settingsMenu()->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        action->trigger();
    }

    void TearDown() override {
        // The window was built on model.get(), so it is destroyed before the base teardown runs.
        window.reset();
        ViewTest::TearDown();
    }

    std::unique_ptr<PanelWindow> window; // the panel in the window the program shows it in
    PanelView* panel = nullptr;
};

TEST_F(PanelViewTest, SignedOutShowsThePromptAndAShortMenu) {
    auto& p = open(false);
    EXPECT_TRUE(find(&p, QStringLiteral("signedOut"))->isVisible());
    EXPECT_FALSE(find(&p, QStringLiteral("signedIn"))->isVisible());
    EXPECT_EQ(menuEntries(), (QStringList{QStringLiteral("Settings…"), QStringLiteral("-"),
                                          QStringLiteral("Quit Pandrel")}));

    click(find(&p, QStringLiteral("signInButton")));
    // The sign-in button asks the program first to activate and then to open the sign-in window.
    EXPECT_EQ(scenes.calls, (QStringList{QStringLiteral("activate"), QStringLiteral("openWindow signin")}));
    screenshot(window.get(), "panel-signed-out");
}

TEST_F(PanelViewTest, SignedInMenuOffersTheSidebarOnlyWhileTheVaultIsMissingFromIt) {
    serveTransfers({});
    open(true);
    // While the vault's root location is unknown, no sidebar entry is offered.
    EXPECT_EQ(menuEntries(), (QStringList{QStringLiteral("ada@example.com"), QStringLiteral("-"),
                                          QStringLiteral("Settings…"), QStringLiteral("Sign Out"),
                                          QStringLiteral("-"), QStringLiteral("Quit Pandrel")}));

    // The vault's root, not among the favourites: the next refresh says so.
    domains->setUserVisibleURL(platform::URL::fileURL(test::TestHome::root() / "Pandrel"));
    // refreshStatus returns a future; the menu is read only after it finishes.
    test::await(model->refreshStatus());
    ASSERT_FALSE(model->inSidebar());
    EXPECT_EQ(menuEntries(),
              (QStringList{QStringLiteral("ada@example.com"), QStringLiteral("-"),
                           QStringLiteral("Settings…"), QStringLiteral("Add to Finder Sidebar"),
                           QStringLiteral("Sign Out"), QStringLiteral("-"), QStringLiteral("Quit Pandrel")}));
}

TEST_F(PanelViewTest, MenuEntriesReachTheProgramAndTheModel) {
    serveTransfers({});
    auto& p = open(true);
    trigger(QStringLiteral("openSettings"));
    trigger(QStringLiteral("quit"));
    // Settings and Quit go to the program, recorded in the order they were triggered.
    EXPECT_EQ(scenes.calls, (QStringList{QStringLiteral("activate"), QStringLiteral("openSettings"),
                                         QStringLiteral("terminate")}));

    trigger(QStringLiteral("signOut"));
    // Signing out completes asynchronously: the test waits for the session to clear, then expects
    // the prompt back and nothing stored.
    ASSERT_TRUE(waitUntil([&] { return !model->session(); }));
    EXPECT_TRUE(find(&p, QStringLiteral("signedOut"))->isVisible());
    EXPECT_FALSE(tovik::SessionStore::load());
}

TEST_F(PanelViewTest, ShowsTheFirstFiveTransfersWithTheirDetails) {
    serveTransfers({
        transfer("1", "One download", {{"download_count", 1}, {"expires_at", "2026-05-11T00:00:00Z"}}),
        transfer("2", "None yet", {{"download_count", 0}, {"expires_at", "2060-01-01T00:00:00Z"}}),
        transfer("3", "Gone by status", {{"status", "expired"}, {"expires_at", "2060-01-01T00:00:00Z"}}),
        transfer("4", "Gone by date", {{"expires_at", "2026-05-01T00:00:00Z"}}),
        transfer("5", "Fifth"),
        transfer("6", "Sixth"),
        transfer("7", "Seventh"),
    });
    auto& p = open(true);
    // The list arrives asynchronously, so the test waits until exactly five rows are visible.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 5; }));
    EXPECT_FALSE(find(&p, QStringLiteral("nothingSent"))->isVisible());

    QStringList titles, details;
    for (auto* row : rows()) {
        titles << row->findChild<QWidget*>(QStringLiteral("recentTitle"))->accessibleName();
        details << row->detailText();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("One download"), QStringLiteral("None yet"),
                                   QStringLiteral("Gone by status"), QStringLiteral("Gone by date"),
                                   QStringLiteral("Fifth")}));
    const QString size = QString::fromStdString(tovik::Format::bytes(2048));
    const auto expiry = *tovik::TovikAPI::parseDate("2026-05-11T00:00:00Z");
    // One download reads in the singular, and the expiry is written relative to the test's `now`.
    EXPECT_EQ(details[0], size + u", 1 download, expires " +
                              QString::fromStdString(tovik::Format::relative(expiry, platform::Date{now})));
    EXPECT_EQ(details[1], size + u", 0 downloads"); // more than ten years away: not mentioned
    EXPECT_EQ(details[2], size + u", expired");
    EXPECT_EQ(details[3], size + u", expired");
    EXPECT_EQ(details[4], size + u", 2 downloads"); // no expiry at all
    // Rows of expired transfers, whether by status or by date, are disabled.
    EXPECT_TRUE(rows()[0]->isEnabled());
    EXPECT_FALSE(rows()[2]->isEnabled());
    EXPECT_FALSE(rows()[3]->isEnabled());
    screenshot(window.get(), "panel-signed-in");
}

TEST_F(PanelViewTest, TenYearsAwayIsStillMentioned) {
    // 365 days × 86,400 s × 10 = 315,360,000 s; an expiry exactly that far ahead is mentioned, one
    // second later is not.
    const double tenYears = 315'360'000;
    auto at = [](double seconds) { return platform::Date{now + seconds}; };
    tovik::Transfer t;
    t.id = "x";
    t.totalSize = 1;
    t.expiresAt = at(tenYears);
    // A row built straight from a Transfer, without the server or the panel; setTransfer later
    // updates the same row.
    RecentRow row(t, tovik::AppConfig::server());
    EXPECT_TRUE(row.detailText().contains(u", expires "));
    t.expiresAt = at(tenYears + 1);
    row.setTransfer(t, tovik::AppConfig::server());
    EXPECT_FALSE(row.detailText().contains(u", expires "));
}

TEST_F(PanelViewTest, NoTransfersSaysNothingSentYet) {
    serveTransfers({});
    auto& p = open(true);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("api/transfers").empty(); }));
    // Seeing the request is not enough, so processEvents gives the reply's handling a pass before
    // the label is checked.
    QApplication::processEvents();
    EXPECT_TRUE(find(&p, QStringLiteral("nothingSent"))->isVisible());
    EXPECT_TRUE(rows().empty());
}

TEST_F(PanelViewTest, ARowClickCopiesTheLinkAndMarksItForAMoment) {
    serveTransfers({transfer("1", "Report"), transfer("2", "Short slug", {{"link_slug", "abcdef"}})});
    open(true);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    auto* row = rows()[0];
    auto* trailing = row->findChild<QLabel*>(QStringLiteral("recentTrailing"));

    click(row);
    // The twelve-character slug abcdefghijkl splits into two halves of six, giving
    // transfer/abcdef/ghijkl on the server's URL.
    const std::string link = tovik::AppConfig::server().absoluteString() + "transfer/abcdef/ghijkl";
    // The desktop is cleared before the link is set, so one click records two calls.
    EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"clear", "set " + link}));
    EXPECT_EQ(trailing->text(), QStringLiteral("Copied"));
    // The Copied mark reverts by itself after a moment, and the row's copied flag clears with it.
    EXPECT_TRUE(waitUntil([&] { return trailing->text() != QStringLiteral("Copied"); }));
    EXPECT_FALSE(row->copied());

    // A slug of six characters makes no link: nothing is copied, nothing is marked.
    click(rows()[1]);
    // Still two calls: the click on the short slug added none.
    EXPECT_EQ(desktop.calls().size(), 2u);
    EXPECT_FALSE(rows()[1]->copied());
}

TEST_F(PanelViewTest, HoverOffersToCopyUnlessExpired) {
    serveTransfers({transfer("1", "Live"), transfer("2", "Old", {{"status", "expired"}})});
    open(true);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    auto trailing = [](RecentRow* row) {
        return row->findChild<QLabel*>(QStringLiteral("recentTrailing"))->text();
    };
    // The offscreen platform has no pointer: the rows learn of it from the events alone.
    for (auto* row : rows()) {
        // WA_UnderMouse is set by hand because there is no pointer; the enter event then puts the
        // row into its hover state.
        row->setAttribute(Qt::WA_UnderMouse);
        QEnterEvent enter({5, 5}, {5, 5}, {5, 5});
        QApplication::sendEvent(row, &enter);
    }
    EXPECT_EQ(trailing(rows()[0]), QStringLiteral("Copy link"));
    // The expired row offers nothing on hover, so its trailing text stays empty.
    EXPECT_EQ(trailing(rows()[1]), QString());
}

TEST_F(PanelViewTest, VaultRowTellsWhatIsKept) {
    serveTransfers({});
    auto& p = open(true);
    auto status = [&] { return textOf(&p, QStringLiteral("vaultStatus")); };
    EXPECT_EQ(status(), QStringLiteral("Online only. Files download when you open them."));

    // A tree with a at the top and b inside it. An empty first set or b alone reads as some
    // folders kept; only with "root" in the first set does the status say everything is kept.
    tovik::FolderTree tree({{"a", std::nullopt}, {"b", std::string("a")}});
    model->applySelection({{}, {"a"}}, tree);
    EXPECT_EQ(status(), QStringLiteral("Some folders are kept on this Mac"));
    model->applySelection({{"b"}, {"a"}}, tree);
    EXPECT_EQ(status(), QStringLiteral("Some folders are kept on this Mac"));
    model->applySelection({{"root", "b"}, {"a"}}, tree);
    EXPECT_EQ(status(), QStringLiteral("Everything is kept on this Mac"));

    click(find(&p, QStringLiteral("vaultRow")));
    EXPECT_TRUE(scenes.calls.isEmpty()); // the file manager, not the program
}

TEST_F(PanelViewTest, AVaultSwitchedOffAsksToBeAllowed) {
    serveTransfers({});
    auto& p = open(true);
    // The user switches the vault off in the file-provider service; the next refresh finds out.
    ASSERT_TRUE(waitUntil([&] { return !domains->domains().empty(); }));
    domains->setDomains({{"vault", "Pandrel", false}});
    test::await(model->refreshStatus());
    ASSERT_FALSE(model->vaultEnabled());
    // Even with root saved as kept, the refreshed row shows the allow prompt, since the vault is
    // disabled.
    tovik::SyncPrefs::save({{"root"}, {}});
    find<VaultRow>(&p, QStringLiteral("vaultRow"))->refresh();
    EXPECT_EQ(textOf(&p, QStringLiteral("vaultStatus")),
              QStringLiteral("Allow Pandrel under File Providers in System Settings to see your files."));
    EXPECT_TRUE(find(&p, QStringLiteral("vaultAllow"))->isVisible());
    click(find(&p, QStringLiteral("vaultRow")));
    // The row's click now asks the program to allow the domain instead of opening the file
    // manager.
    EXPECT_EQ(scenes.calls, QStringList{QStringLiteral("allowVaultDomain")});
    screenshot(window.get(), "panel-vault-off");
}

TEST_F(PanelViewTest, FooterButtonsOpenTheServicesPages) {
    serveTransfers({});
    auto& p = open(true);
    for (auto* server : {"http://127.0.0.1:9/base", "http://127.0.0.1:9/base/"}) {
        tovik::AppConfig::setServer(*platform::URL::parse(server));
        click(find(&p, QStringLiteral("allTransfers")));
        click(find(&p, QStringLiteral("sendFiles")));
    }
    // All Transfers appends "transfers" with exactly one slash, whether the base ends in a slash
    // or not; Send Files opens the server URL exactly as set, trailing slash included.
    EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"open http://127.0.0.1:9/base/transfers",
                                                         "open http://127.0.0.1:9/base",
                                                         "open http://127.0.0.1:9/base/transfers",
                                                         "open http://127.0.0.1:9/base/"}));
}

TEST_F(PanelViewTest, ServiceTextsAreShownPlainAndCut) {
    // A title of 1 << 20 characters checks the cut: the shown title must stay under 1000
    // characters.
    const std::string huge(1 << 20, 'x');
    serveTransfers(
        {transfer("1", "<b>bold</b>\n<img src=x>\x01" + huge), transfer("2", "invoice\u202Etxt.exe")});
    open(true);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    auto titleOf = [&](std::size_t row) {
        return rows()[row]->findChild<QWidget*>(QStringLiteral("recentTitle"))->accessibleName();
    };
    const QString title = titleOf(0);
    // Markup stays literal text, the newline becomes a space, and the control character \x01
    // becomes the replacement mark.
    EXPECT_TRUE(title.startsWith(QStringLiteral("<b>bold</b> <img src=x>\uFFFDxxx")))
        << title.left(40).toStdString();
    EXPECT_LT(title.size(), 1000);
    // Not reversed into "invoiceexe.txt" by the right-to-left override.
    EXPECT_EQ(titleOf(1), QStringLiteral("invoice\uFFFDtxt.exe"));
    screenshot(window.get(), "panel-service-texts");
}

} // namespace
} // namespace pandrel
