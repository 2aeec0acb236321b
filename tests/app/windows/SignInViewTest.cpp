/*
 * Tests the sign-in window's three steps, email, code and second factor. Some tests run against a
 * local service that writes its codes to its log; the rest run against the fixture's recording
 * server, whose replies each test sets. Helpers reach widgets by object name and type key by key,
 * and waitForStep waits for a step with no request running, since every submit is answered
 * asynchronously. Further tests cover when submitting is allowed, the equal-width digits of the
 * code font, error text, the busy button, going back a step, starting over on reopen and how a
 * huge error is shown.
 */
#include "app/windows/SignInView.h"

#include "app/windows/AccentButton.h"
#include "kit/client/APIError.h"
#include "tests/app/windows/DesktopFonts.h"
#include "tests/app/windows/ViewTest.h"
#include "tests/e2e/LocalService.h"

#include <QLineEdit>
#include <QProcess>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

namespace pandrel {
namespace {

using test::waitUntil;
using Step = SignInView::Step;

class SignInViewTest : public test::ViewTest {
protected:
    SignInView& open() {
        start();
        view = std::make_unique<SignInView>(model.get(), &scenes);
        view->show();
        return *view;
    }
    void TearDown() override {
        view.reset();
        ViewTest::TearDown();
    }

    QLineEdit* field() const { return view->findChild<QLineEdit*>(QStringLiteral("signInField")); }
    AccentButton* submit() const { return view->findChild<AccentButton*>(QStringLiteral("signInSubmit")); }
    QString title() const { return textOf(view.get(), QStringLiteral("signInTitle")); }
    // The subtitle is read from the widget's accessible name rather than from a label's text.
    QString subtitle() const { return find(view.get(), QStringLiteral("signInSubtitle"))->accessibleName(); }
    // A hidden error row counts as no error, so tests compare against an empty string.
    QString error() const {
        return find(view.get(), QStringLiteral("signInErrorRow"))->isVisible()
                   ? textOf(view.get(), QStringLiteral("signInError"))
                   : QString();
    }
    // Types into the field in place of what is there.
    void type(const QString& text) {
        // Typed characters replace the selected text; for empty text a Backspace deletes the
        // selection, since there is nothing to type over it.
        field()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field(), Qt::Key_Backspace);
        // One key per character, as a keyboard with those characters sends them.
        for (QChar c : text) {
            // Key_unknown carrying the character as text delivers it as typed text, whatever key
            // code it would have.
            QTest::sendKeyEvent(QTest::Press, field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void pressReturn() { QTest::keyClick(field(), Qt::Key_Return); }
    void waitForStep(Step step) {
        // Checking busy as well waits out the request that moved the view to this step.
        ASSERT_TRUE(waitUntil([&] { return view->step() == step && !view->busy(); }));
    }
    void waitUntilIdle() {
        ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
    }

    std::unique_ptr<SignInView> view;
};

// Against the stand-in service, which e-mails its codes to its log.
class SignInServiceTest : public SignInViewTest {
protected:
    explicit SignInServiceTest(devservice::Options options = {}) : service(std::move(options)) {}
    void SetUp() override {
        SignInViewTest::SetUp();
        // From here on the model sends its requests to the local service.
        tovik::AppConfig::setServer(service.url());
    }
    test::LocalService service;
};

TEST_F(SignInServiceTest, SignsInWithTheCodeFromTheEmail) {
    auto& v = open();
    EXPECT_EQ(title(), QStringLiteral("Sign in"));
    EXPECT_EQ(submit()->text(), QStringLiteral("Email me a code"));
    EXPECT_TRUE(find(&v, QStringLiteral("signUpRow"))->isVisible());
    screenshot(&v, "signin-email");

    // Typed with capitals: the code-step subtitle repeats the address as typed, while the session
    // takes the service's spelling.
    type(QStringLiteral("Ada@Example.com"));
    pressReturn();
    waitForStep(Step::code);
    EXPECT_EQ(title(), QStringLiteral("Check your email"));
    EXPECT_EQ(subtitle(),
              QStringLiteral("Enter the 6-digit code we sent to Ada@Example.com. It expires in 10 minutes."));
    EXPECT_EQ(field()->text(), QString());
    EXPECT_FALSE(find(&v, QStringLiteral("signUpRow"))->isVisible());
    EXPECT_TRUE(find(&v, QStringLiteral("useDifferentEmail"))->isVisible());
    screenshot(&v, "signin-code");

    // The code is read from the service's log, from the text after this prefix.
    type(QString::fromStdString(service.logged("code for ada@example.com: ")));
    click(submit());
    ASSERT_TRUE(waitUntil([&] { return model->session().has_value(); }));
    // The service's own spelling of the address, not the one typed.
    EXPECT_EQ(model->session()->email, "ada@example.com");
    EXPECT_EQ(tovik::SessionStore::load(), model->session());
    EXPECT_LT(model->session()->expiresAt, platform::Date::distantFuture());
    // Success dismisses the sign-in window and asks the program for nothing else.
    EXPECT_EQ(scenes.calls, QStringList{QStringLiteral("dismissWindow signin")});
}

class SignInSecondFactorTest : public SignInServiceTest {
protected:
    static devservice::Options twoFactor() {
        devservice::Options options;
        // Only this address is asked for a second factor.
        options.twoFactor = {"ada@example.com"};
        return options;
    }
    SignInSecondFactorTest() : SignInServiceTest(twoFactor()) {}
};

TEST_F(SignInSecondFactorTest, AsksForTheSecondFactorAndSendsBothCodes) {
    auto& v = open();
    type(QStringLiteral("ada@example.com"));
    pressReturn();
    waitForStep(Step::code);
    const QString code = QString::fromStdString(service.logged("code for ada@example.com: "));
    type(code);
    pressReturn();
    // A correct first code moves on to the second factor and leaves the model without a session.
    waitForStep(Step::twoFactor);
    EXPECT_EQ(title(), QStringLiteral("Two-factor sign-in"));
    EXPECT_EQ(subtitle(), QStringLiteral("Enter the code from your authenticator app, or a recovery code."));
    EXPECT_FALSE(model->session());
    screenshot(&v, "signin-two-factor");

    type(QString::fromStdString(service.logged("second factor for ada@example.com: ")));
    pressReturn();
    ASSERT_TRUE(waitUntil([&] { return model->session().has_value(); }));
}

TEST_F(SignInViewTest, EachStepHasItsEnableRule) {
    // The recording server answers the start and leaves the rest to the test.
    server.reply(200, "{}");
    open();
    struct Case {
        QString typed;
        bool enabled;
    };
    // For each typed text, canSubmit, the button's enabled state and its fill opacity, 1.0 or
    // 0.35, must agree. On a disabled step Return must not start a request.
    auto check = [&](std::initializer_list<Case> cases) {
        for (const auto& c : cases) {
            type(c.typed);
            EXPECT_EQ(view->canSubmit(), c.enabled) << c.typed.toStdString();
            EXPECT_EQ(submit()->isEnabled(), c.enabled) << c.typed.toStdString();
            EXPECT_EQ(submit()->fillOpacity(), c.enabled ? 1.0 : 0.35) << c.typed.toStdString();
            if (!c.enabled) {
                pressReturn(); // does nothing
                EXPECT_FALSE(view->busy());
            }
        }
    };
    // Email rule: the texts with an "@" enable submitting, even "@" alone or one padded with
    // spaces; those without do not.
    check({{QString(), false},
           {QStringLiteral("ada"), false},
           {QStringLiteral("ada.example.com"), false},
           {QStringLiteral("@"), true},
           {QStringLiteral(" x@y "), true}});
    // The cases above only typed, so no request has been sent yet.
    EXPECT_TRUE(server.requests().empty());

    type(QStringLiteral("ada@example.com"));
    pressReturn();
    waitForStep(Step::code);
    // Code rule: at least six characters, any kind, counted as characters a reader sees. "12345"
    // has five, "123 56" has six, and five e-acute written as letter plus accent are ten code
    // points but only five characters.
    check({{QStringLiteral("12345"), false},
           {QStringLiteral("abcdef"), true},
           {QStringLiteral("1234567"), true},
           {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"), false}, // ten code points, five characters
           {QStringLiteral("123 56"), true}});
    // The single request is the email submit; no code was ever sent.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The code's digits line up whatever fonts the desktop has: in the font the code step asks for, at
// its size and weight, every digit is drawn one width, without kerning between them. The other steps
// type in the desktop's font.
TEST_F(SignInViewTest, TheCodeIsTypedInDigitsOfOneWidth) {
    auto& v = open();
    auto expectDesktopFont = [&] {
        const QFont font = field()->font();
        EXPECT_EQ(font.family(), QApplication::font().family());
        // The email step uses the desktop font at 17 pixels and normal weight.
        EXPECT_EQ(font.pixelSize(), 17);
        EXPECT_EQ(font.weight(), QFont::Normal);
    };
    expectDesktopFont();
    type(QStringLiteral("ada@example.com"));
    server.reply(200, "{}");
    pressReturn();
    waitForStep(Step::code);

    const QFont font = field()->font();
    const std::string family = QFontInfo(font).family().toStdString();
    // The code step switches to 22 pixels at medium weight; the resolved family is attached to
    // failures.
    EXPECT_EQ(QFontInfo(font).pixelSize(), 22) << family;
    EXPECT_EQ(font.weight(), QFont::Medium) << family;
    const QFontMetricsF metrics(font);
    const QString digits = QStringLiteral("0123456789");
    // Every digit must exist in the font and advance as far as "0". The whole run must then
    // advance exactly ten times that width, which rules out kerning between digits.
    const qreal width = metrics.horizontalAdvance(u'0');
    for (QChar digit : digits) {
        EXPECT_TRUE(metrics.inFont(digit)) << family << " " << digit.toLatin1();
        EXPECT_EQ(metrics.horizontalAdvance(digit), width) << family << " " << digit.toLatin1();
    }
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digits), digits.size() * width) << family;
    type(QStringLiteral("104711"));
    // Set only in the child processes of the next test, so each desktop's screenshot gets its own
    // name.
    const QString desktop = qEnvironmentVariable("PANDREL_TEST_DESKTOP");
    screenshot(&v, "signin-code-typed" + (desktop.isEmpty() ? "" : "-" + desktop.toStdString()));

    // Asked for a second factor, the view leaves the code step, and the field's font goes back to
    // the desktop font.
    server.reply(200, R"({"needs_2fa": true})");
    pressReturn();
    waitForStep(Step::twoFactor);
    expectDesktopFont();
}

// The test above on desktops of other fonts, each in a program of its own whose fontconfig knows
// only that desktop's fonts: a desktop font with proportional figures, a fixed-width font that
// fontconfig does not call monospaced although its digits are (Noto Sans Mono), and no fixed-width
// font at all.
TEST_F(SignInViewTest, TheCodeIsTypedInDigitsOfOneWidthWhateverFontsAreInstalled) {
    using test::DesktopFonts;
    const auto proportional = DesktopFonts::proportionalFigures(test::TestHome::root() / "DejaVuSans.ttf");
    const auto mono = DesktopFonts::installed("DejaVuSansMono.ttf");
    const auto notoMono = DesktopFonts::installed("NotoSansMono-Regular.ttf");
    const auto serif = DesktopFonts::installed("DejaVuSerif.ttf");
    struct Desktop {
        QString name;
        DesktopFonts fonts;
    };
    const std::vector<Desktop> desktops{
        {QStringLiteral("proportional-figures"),
         {{proportional, mono}, QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")}},
        {QStringLiteral("noto-mono"),
         {{proportional, notoMono}, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Mono")}},
        {QStringLiteral("no-monospace"),
         {{proportional, serif}, QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")}},
    };
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.name.toStdString());
        // A fontconfig file is written into a folder named after the desktop. This same test
        // binary is then run with FONTCONFIG_FILE pointing at it, filtered to the test above, and
        // its merged output is shown if it exits non-zero or runs past 120 seconds.
        const auto config = desktop.fonts.write(test::TestHome::root() / desktop.name.toStdString());
        QProcess program;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), QString::fromStdString(config.string()));
        environment.insert(QStringLiteral("PANDREL_TEST_DESKTOP"), desktop.name);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SignInViewTest.TheCodeIsTypedInDigitsOfOneWidth")});
        ASSERT_TRUE(program.waitForFinished(120'000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    }
}

TEST_F(SignInViewTest, FailuresShowTheirTextAndKeepTheStep) {
    struct Case {
        test::Reply reply;
        QString shown;
    };
    auto& v = open();
    type(QStringLiteral("ada@example.com"));
    // Each failure keeps the email step and the typed address. A 404 shows a fixed not-available
    // message, a 401 the unauthorized error's text, and a 500 the server's own error text with its
    // markup as written.
    for (const auto& [reply, shown] : {
             Case{{404, R"({"error":"no such route"})"},
                  QStringLiteral("Signing in from the Mac app is not available on this server yet.")},
             Case{{401, "{}"}, QString::fromStdString(tovik::APIError::unauthorized().what())},
             Case{{500, R"({"error":"The <b>mail</b> server is down."})"},
                  QStringLiteral("The <b>mail</b> server is down.")},
         }) {
        server.reply(reply);
        pressReturn();
        waitUntilIdle();
        EXPECT_EQ(error(), shown);
        EXPECT_EQ(view->step(), Step::email);
        EXPECT_EQ(field()->text(), QStringLiteral("ada@example.com"));
    }
    screenshot(&v, "signin-error");
    // The model keeps whatever session it had: an unauthorized reply here is only shown.
    EXPECT_TRUE(tovik::SessionStore::load() == std::nullopt);
}

TEST_F(SignInViewTest, AReplyWithoutATokenFailsAndSecondFactorKeepsTheCode) {
    open();
    type(QStringLiteral("ada@example.com"));
    server.reply(200, "{}");
    pressReturn();
    waitForStep(Step::code);
    type(QStringLiteral("123456"));

    // A success reply with a token but no user is still a failure, shown as "Sign-in failed."
    server.reply(200, R"({"needs_2fa": false, "token": "t"})"); // no user
    pressReturn();
    waitUntilIdle();
    EXPECT_EQ(error(), QStringLiteral("Sign-in failed."));

    // Asked for a second factor: a token beside it does not count.
    server.reply(
        200, R"({"needs_2fa": true, "token": "t", "user": {"id": "1", "email": "a@b.c", "tier": "pro"}})");
    pressReturn();
    waitForStep(Step::twoFactor);
    EXPECT_FALSE(model->session());

    server.reply(200, R"({"token": "t", "user": {"id": "1", "email": "ada@example.com", "tier": "pro"}})");
    type(QStringLiteral("654321"));
    pressReturn();
    ASSERT_TRUE(waitUntil([&] { return model->session().has_value(); }));
    // The verify request sends the email, the first code kept from the code step ("123456") and
    // the second factor as totp.
    auto body = nlohmann::json::parse(requestsTo("api/auth/app/verify").back().body);
    EXPECT_EQ(body, (nlohmann::json{{"email", "ada@example.com"}, {"code", "123456"}, {"totp", "654321"}}));
    // A reply without an expiry gives a session that expires at distantFuture; the tier comes from
    // the user object.
    EXPECT_EQ(model->session()->expiresAt, platform::Date::distantFuture()); // none in the reply
    EXPECT_EQ(model->session()->tier, "pro");
}

TEST_F(SignInViewTest, WhileARequestRunsTheButtonSpinsAndNothingMoreIsSent) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The handler holds every request until release is set, keeping the view busy as long as the
    // test needs.
    server.handle([&](const test::RecordedRequest&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return test::Reply(200, "{}");
    });
    open();
    type(QStringLiteral("ada@example.com"));
    pressReturn();
    EXPECT_TRUE(view->busy());
    EXPECT_TRUE(submit()->isBusy());
    EXPECT_FALSE(submit()->isEnabled());
    // While busy the button is disabled and spins, but keeps full opacity, unlike a button
    // disabled by the enable rule.
    EXPECT_EQ(submit()->fillOpacity(), 1.0);
    screenshot(view.get(), "signin-busy");
    // Return and a click during the request send nothing: the server sees one request in total.
    pressReturn();
    click(submit());
    {
        std::lock_guard lock(mutex);
        // release is set under the mutex so the blocked handler's wait cannot miss it.
        release = true;
    }
    released.notify_all();
    waitForStep(Step::code);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SignInViewTest, UseADifferentEmailGoesBackKeepingTheAddress) {
    auto& v = open();
    type(QStringLiteral("ada@example.com"));
    server.reply(200, "{}");
    pressReturn();
    waitForStep(Step::code);
    type(QStringLiteral("12345678"));
    server.reply(400, R"({"error":"That code is wrong or has expired. Ask for a new one."})");
    pressReturn();
    waitUntilIdle();
    // A wrong code leaves an error shown on the code step.
    ASSERT_FALSE(error().isEmpty());

    // Going back shows the email step with the address kept and the error cleared.
    click(find(&v, QStringLiteral("useDifferentEmail")));
    EXPECT_EQ(view->step(), Step::email);
    EXPECT_EQ(field()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(error(), QString());
    // The code is gone: the next code step starts empty.
    server.reply(200, "{}");
    pressReturn();
    waitForStep(Step::code);
    // The code typed earlier is dropped, so the new code step starts empty and cannot submit.
    EXPECT_EQ(field()->text(), QString());
    EXPECT_FALSE(view->canSubmit());
}

TEST_F(SignInViewTest, CreateAnAccountOpensTheSignUpPage) {
    auto& v = open();
    click(find(&v, QStringLiteral("createAccount")));
    // The sign-up page is the server URL with "signup" appended, opened through the desktop.
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"open " + server.url().absoluteString() + "signup"});
}

TEST_F(SignInViewTest, EachAppearanceDrawsArtAndAClosedWindowStartsOver) {
    auto& v = open();
    // Valid art is "Brand-" followed by one of artWords.
    auto isArt = [](const QString& art) {
        return std::any_of(SignInView::artWords.begin(), SignInView::artWords.end(),
                           [&](const char* word) { return art == u"Brand-" + QString::fromLatin1(word); });
    };
    EXPECT_TRUE(isArt(v.art()));
    EXPECT_EQ(v.focusWidget(), field()); // the focus once the window is active
    type(QStringLiteral("ada@example.com"));
    // Closing and showing again draws art again and clears the field.
    v.close();
    v.show();
    EXPECT_TRUE(isArt(v.art()));
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(v.width(), SignInView::windowWidth);
}

TEST_F(SignInViewTest, AHugeErrorIsCutAndShownPlain) {
    // 2 << 20 is 2,097,152 "e"s after a link tag and an escape character. The view shows the tag
    // as literal text and the escape byte as U+FFFD, keeps at most 2001 characters and stays under
    // 2000 pixels high.
    std::string huge = "<a href=\"x\">link</a>\x1b[31m" + std::string(2 << 20, 'e');
    server.reply(500, nlohmann::json{{"error", huge}}.dump());
    open();
    type(QStringLiteral("ada@example.com"));
    pressReturn();
    waitUntilIdle();
    const QString shown = error();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<a href=\"x\">link</a>\uFFFD[31meee")));
    EXPECT_LE(shown.size(), 2001);
    EXPECT_LT(view->height(), 2000);
}

} // namespace
} // namespace pandrel
