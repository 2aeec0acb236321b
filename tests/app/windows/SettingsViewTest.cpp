/*
 * Tests the settings window: tab order, the account tab signed out and signed in, how plan and
 * server text are formed, the version line, and the about tab's links. Each test starts the model
 * through the fixture, opens a SettingsView on a chosen tab index and finds its widgets by object
 * name. Recorded scenes and a RecordingUrlHandler catch what the view asks of the program and the
 * desktop.
 */
#include "app/windows/SettingsView.h"

#include "app/windows/AboutSettings.h"
#include "app/windows/AccountSettings.h"
#include "app/windows/BundleInfo.h"
#include "app/windows/ElidedLabel.h"
#include "tests/app/windows/RecordingUrlHandler.h"
#include "tests/app/windows/ViewTest.h"

#include <QTabWidget>

namespace pandrel {
namespace {

using test::waitUntil;

class SettingsViewTest : public test::ViewTest {
protected:
    // start must come first because the view is built on the model it creates.
    SettingsView& open(int tab) {
        start();
        view = std::make_unique<SettingsView>(model.get(), &scenes);
        view->tabs()->setCurrentIndex(tab);
        view->show();
        return *view;
    }
    void TearDown() override {
        view.reset();
        ViewTest::TearDown();
    }
    // Returns an empty string when no ElidedLabel has that name, so a missing row fails the
    // comparison instead of dereferencing null.
    QString value(const QString& name) const {
        auto* label = find<ElidedLabel>(view.get(), name);
        return label ? label->text() : QString();
    }

    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, HasItsThreeTabsInOrder) {
    auto& v = open(0);
    QStringList labels;
    for (int i = 0; i < v.tabs()->count(); ++i)
        labels << v.tabs()->tabText(i);
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Account"), QStringLiteral("Sync"), QStringLiteral("About")}));
    EXPECT_EQ(v.width(), SettingsView::windowWidth);
}

TEST_F(SettingsViewTest, SignedOutTheAccountTabOffersToSignIn) {
    auto& v = open(0);
    EXPECT_EQ(textOf(&v, QStringLiteral("notSignedIn")), QStringLiteral("You are not signed in."));
    EXPECT_FALSE(find(&v, QStringLiteral("accountEmail"))->isVisible());
    click(find(&v, QStringLiteral("accountSignIn")));
    // Only the window: the program is not brought forward first.
    EXPECT_EQ(scenes.calls, QStringList{QStringLiteral("openWindow signin")});
    screenshot(&v, "settings-account-signed-out");
}

TEST_F(SettingsViewTest, SignedInTheAccountTabShowsWhoAndWhere) {
    tovik::SessionStore::save({"token", "ada@example.com", "pro team", platform::Date{now}});
    auto& v = open(0);
    EXPECT_EQ(value(QStringLiteral("accountEmail")), QStringLiteral("ada@example.com"));
    // The stored plan "pro team" is shown with each word capitalised.
    EXPECT_EQ(value(QStringLiteral("accountPlan")), QStringLiteral("Pro Team"));
    EXPECT_EQ(value(QStringLiteral("accountServer")), QStringLiteral("127.0.0.1")); // no scheme, no port
    screenshot(&v, "settings-account");

    click(find(&v, QStringLiteral("accountSignOut")));
    // Sign-out finishes asynchronously: the test waits for the session to clear, then processes
    // events so the tab can switch to its signed-out row.
    ASSERT_TRUE(waitUntil([&] { return !model->session(); }));
    QApplication::processEvents();
    EXPECT_TRUE(find(&v, QStringLiteral("notSignedIn"))->isVisible());
    EXPECT_TRUE(v.isVisible()); // the window stays open
}

TEST_F(SettingsViewTest, PlanCapitalizesEveryWord) {
    EXPECT_EQ(AccountSettings::planText("pro"), QStringLiteral("Pro"));
    // planText lowers the rest of each word as well, so "PRO" becomes "Pro".
    EXPECT_EQ(AccountSettings::planText("PRO"), QStringLiteral("Pro"));
    EXPECT_EQ(AccountSettings::planText("business PLUS"), QStringLiteral("Business Plus"));
}

TEST_F(SettingsViewTest, TheServerRowShowsTheHostOfTheServerNow) {
    auto& v = open(0);
    (void)v;
    // serverText reads the current config, so the host of a server set after the view opened is
    // shown, without port or path.
    tovik::AppConfig::setServer(*platform::URL::parse("https://files.example.org:8443/base/"));
    EXPECT_EQ(AccountSettings::serverText(), QStringLiteral("files.example.org"));
}

TEST_F(SettingsViewTest, TheVersionLineComesFromTheBuild) {
    using Info = BundleInfo::Dictionary;
    EXPECT_EQ(
        AboutSettings::versionString(Info{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}}),
        QStringLiteral("Version 2.1 (57)"));
    // A missing key leaves empty text in its place, hence the double space and the empty brackets.
    EXPECT_EQ(AboutSettings::versionString(Info{{"CFBundleVersion", "57"}}), QStringLiteral("Version  (57)"));
    EXPECT_EQ(AboutSettings::versionString(Info{}), QStringLiteral("Version  ()"));

    const auto& info = BundleInfo::infoDictionary();
    // The test build's real bundle info: short version "1.0" and some build number.
    EXPECT_EQ(info.at("CFBundleShortVersionString"), "1.0");
    EXPECT_FALSE(info.at("CFBundleVersion").empty());
}

TEST_F(SettingsViewTest, TheAboutTabLinksToTheProduct) {
    test::RecordingUrlHandler handler;
    auto& v = open(2);
    EXPECT_EQ(textOf(&v, QStringLiteral("aboutVersion")), AboutSettings::versionString());
    // Each link is clicked in turn, and the handler records the website, a mailto URL for the
    // support address and the contact page, in that order.
    for (const char* link : {"websiteLink", "emailLink", "contactLink"})
        click(find(&v, QString::fromLatin1(link)));
    const auto& site = BundleInfo::website();
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    EXPECT_EQ(handler.opened,
              (QStringList{text(site.absoluteString()), text("mailto:" + BundleInfo::supportEmail()),
                           text(BundleInfo::contactPage().absoluteString())}));
    // The website link's label is the site's host; the contact label ends in "/contact" and has no
    // scheme.
    auto* website = find<QAbstractButton>(&v, QStringLiteral("websiteLink"));
    EXPECT_EQ(website->text(), QString::fromStdString(site.host()));
    auto* contact = find<QAbstractButton>(&v, QStringLiteral("contactLink"));
    EXPECT_TRUE(contact->text().endsWith(u"/contact"));
    EXPECT_FALSE(contact->text().contains(u"://"));
    screenshot(&v, "settings-about");
}

} // namespace
} // namespace pandrel
