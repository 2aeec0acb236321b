/*
 * Runs a three-step sign-in against the configured server: the e-mail address starts a login, the
 * e-mailed code verifies it, and a second factor follows when the reply asks for one. Each step
 * keeps its own text in email_, code_ or totp_. bound() picks the current one, which the field
 * writes on each user edit and which setStep reads back into the field. redraw() rebuilds every
 * text, the button state and the height from step_, busy_ and error_. submitSignIn runs the
 * request on background_ and handles its outcome on the main thread, and a close sets startOver_
 * so the next show begins again.
 */
#include "app/windows/SignInView.h"

#include "app/core/AppModel.h"
#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/AccentButton.h"
#include "app/windows/DisplayText.h"
#include "app/windows/ImageView.h"
#include "app/windows/LinkButton.h"
#include "app/windows/ParagraphLabel.h"
#include "app/windows/Scenes.h"
#include "app/windows/SignInField.h"
#include "app/windows/Style.h"
#include "app/windows/Widgets.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/AppConfig.h"
#include "kit/model/LoginResult.h"
#include "platform/desktop/Workspace.h"
#include "platform/text/Text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// The texts redraw sets per step: heading, explanation, field placeholder and button label.
struct StepTexts {
    QString title, subtitle, placeholder, button;
};

// What a request gave back: the verification's reply, or the error it threw.
struct Outcome {
    std::optional<tovik::LoginResult> reply;
    std::exception_ptr error;
};

// Turns a caught exception back into a message by rethrowing it: a server error with status 404
// gets its own text, any other std::exception its what(), and anything else a generic failure.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const tovik::APIError& e) {
        if (e.kind() == tovik::APIError::Case::server && e.status() == 404)
            return QStringLiteral("Signing in from the Mac app is not available on this server yet.");
        return QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Sign-in failed.");
    }
}

QString drawArt() {
    // Picks one of artWords with the system generator; bounded(11) yields 0 to 10, so the index is
    // always in range. For example "vault" gives the image name "Brand-vault".
    const auto word = SignInView::artWords[QRandomGenerator::system()->bounded(
        static_cast<quint32>(SignInView::artWords.size()))];
    return u"Brand-" + QString::fromLatin1(word);
}

// A row of widgets centred across the width.
QWidget* centredRow(QWidget* parent, std::initializer_list<QWidget*> items, int spacing) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Equal stretches on both sides share the spare width, centring the items.
    layout->addStretch(1);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

} // namespace

SignInView::SignInView(AppModel* model, Scenes* scenes, QWidget* parent)
    : QWidget(parent), model_(model), scenes_(scenes), art_(drawArt()) {
    setObjectName(QStringLiteral("signInView"));
    setPalette(Style::lightPalette());
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(0);

    auto* logo = new ImageView(imagePath(u"Logo"), this);
    logo->setObjectName(QStringLiteral("signInLogo"));
    logo->fitHeight(26);
    logo->setAccessibleName(QStringLiteral("Pandrel"));
    outer->addWidget(logo, 0, Qt::AlignHCenter);
    outer->addSpacing(28);

    artView_ = new ImageView(imagePath(art_), this);
    artView_->setObjectName(QStringLiteral("signInArt"));
    // The art keeps a 600 by 257 aspect at the window's width: 480 × 257 / 600 = 205.6, rounded to
    // 206.
    artView_->setFixedSize(windowWidth, static_cast<int>(std::lround(windowWidth * 257.0 / 600.0)));
    outer->addWidget(artView_);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(40, 44, 40, 0);
    form->setSpacing(0);
    title_ = plainLabel({}, Style::font(28, QFont::Bold), this);
    title_->setObjectName(QStringLiteral("signInTitle"));
    Style::setTextColor(title_, Palette::ink());
    form->addWidget(title_);
    form->addSpacing(12);
    subtitle_ = new ParagraphLabel(this, 3);
    subtitle_->setObjectName(QStringLiteral("signInSubtitle"));
    subtitle_->setFont(Style::font(17));
    subtitle_->setColor(Palette::inkSecondary());
    form->addWidget(subtitle_);
    form->addSpacing(32);

    // The code's digits monospaced: the desktop's font has proportional figures on some desktops,
    // and Qt here has no way to ask a font for its tabular ones. Chosen once: the choice may
    // measure many fonts.
    codeFont_ = Style::digitsFont(22, QFont::Medium);
    field_ = new SignInField(this);
    QLineEdit* edit = field_->edit();
    edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // textEdited fires only for the user's edits, not for setText, so when setStep loads a step's
    // text into the field it is not written back over the stored text.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        bound() = text;
        redraw();
    });
    // Return in the field goes through submitFromField, which checks canSubmit and busy_ itself.
    connect(edit, &QLineEdit::returnPressed, this, &SignInView::submitFromField);
    form->addWidget(field_);

    errorRow_ = new QWidget(this);
    errorRow_->setObjectName(QStringLiteral("signInErrorRow"));
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 10, 0, 0);
    errorLayout->setSpacing(6);
    errorIcon_ = new QLabel(errorRow_);
    errorIcon_->setPixmap(
        symbolPixmap(u"exclamationmark.circle.fill", 14, Style::red(), devicePixelRatioF()));
    errorText_ = plainLabel({}, Style::font(13), errorRow_, true);
    errorText_->setObjectName(QStringLiteral("signInError"));
    Style::setTextColor(errorText_, Style::red());
    errorLayout->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorLayout->addWidget(errorText_, 1);
    form->addWidget(errorRow_);
    form->addSpacing(20);

    submit_ = new AccentButton({}, this);
    submit_->setObjectName(QStringLiteral("signInSubmit"));
    submit_->setFont(Style::font(17, QFont::DemiBold));
    submit_->setMinimumHeight(54);
    submit_->setRadius(12);
    // Tab focus only, so a click on the button does not take the focus from the field.
    submit_->setFocusPolicy(Qt::TabFocus);
    connect(submit_, &QAbstractButton::clicked, this, &SignInView::submitSignIn);
    form->addWidget(submit_);

    differentEmail_ = new LinkButton(QStringLiteral("Use a different email"), this);
    differentEmail_->setObjectName(QStringLiteral("useDifferentEmail"));
    differentEmail_->setFont(Style::font(13, QFont::Medium));
    connect(differentEmail_, &QAbstractButton::clicked, this, &SignInView::useDifferentEmail);
    // The link sits in its own centred row; redraw shows that row, the link's parent widget, only
    // after the e-mail step.
    auto* differentRow = centredRow(this, {differentEmail_}, 0);
    differentRow->setContentsMargins(0, 14, 0, 0);
    form->addWidget(differentRow);

    auto* newTo = plainLabel(QStringLiteral("New to Pandrel?"), Style::font(16), this);
    Style::setTextColor(newTo, Palette::inkSecondary());
    auto* create = new LinkButton(QStringLiteral("Create an account"), this);
    create->setObjectName(QStringLiteral("createAccount"));
    create->setFont(Style::font(16, QFont::Medium));
    create->setCursor(Qt::PointingHandCursor);
    connect(create, &QAbstractButton::clicked, this, &SignInView::openSignup);
    signUpRow_ = centredRow(this, {newTo, create}, 4);
    signUpRow_->setObjectName(QStringLiteral("signUpRow"));
    signUpRow_->setContentsMargins(0, 26, 0, 0);
    form->addWidget(signUpRow_);
    outer->addLayout(form);

    outer->addSpacing(40);
    outer->addWidget(new Divider(this));
    auto* lock = new QLabel(this);
    QColor faded = Palette::inkSecondary();
    faded.setAlphaF(0.6f);
    lock->setPixmap(symbolPixmap(u"lock.fill", 12, faded, devicePixelRatioF()));
    auto* note = plainLabel(QStringLiteral("End-to-end encrypted. Hosted in the EU."), Style::font(12), this);
    Style::setTextColor(note, faded);
    auto* footer = centredRow(this, {lock, note}, 6);
    footer->setContentsMargins(0, 22, 0, 22);
    outer->addWidget(footer);

    // The width is fixed here; the height is fixed by fitHeight on every redraw.
    setFixedWidth(windowWidth);
    redraw();
}

SignInView::~SignInView() = default;

// Returns a reference, so callers can both read and assign the current step's text; twoFactor
// breaks out to totp_, which also gives the function a return on every path.
QString& SignInView::bound() {
    switch (step_) {
    case Step::email:
        return email_;
    case Step::code:
        return code_;
    case Step::twoFactor:
        break;
    }
    return totp_;
}

// An e-mail needs only an @; either code needs at least six graphemes as counted by graphemeCount,
// so "12345" fails, "123456" passes, and a longer recovery code passes too.
bool SignInView::canSubmit() const {
    switch (step_) {
    case Step::email:
        return email_.contains(u'@');
    case Step::code:
        return platform::text::graphemeCount(code_.toStdString()) >= 6;
    case Step::twoFactor:
        break;
    }
    return platform::text::graphemeCount(totp_.toStdString()) >= 6;
}

void SignInView::setStep(Step step) {
    step_ = step;
    field_->edit()->setText(bound());
    redraw();
}

void SignInView::setError(std::optional<QString> error) {
    error_ = std::move(error);
    redraw();
}

void SignInView::redraw() {
    StepTexts texts;
    switch (step_) {
    case Step::email:
        texts = {QStringLiteral("Sign in"),
                 QStringLiteral("Fill in your email address. We send you a code, so there is no password to "
                                "remember."),
                 QStringLiteral("name@example.com"), QStringLiteral("Email me a code")};
        break;
    case Step::code:
        texts = {QStringLiteral("Check your email"),
                 u"Enter the 6-digit code we sent to " + email_ + u". It expires in 10 minutes.",
                 QStringLiteral("6-digit code"), QStringLiteral("Sign in")};
        break;
    case Step::twoFactor:
        texts = {QStringLiteral("Two-factor sign-in"),
                 QStringLiteral("Enter the code from your authenticator app, or a recovery code."),
                 QStringLiteral("Authenticator or recovery code"), QStringLiteral("Sign in")};
        break;
    }
    title_->setText(texts.title);
    subtitle_->setText(texts.subtitle);
    field_->setPlaceholder(texts.placeholder);
    // Only the code step uses the digits font chosen in the constructor.
    field_->edit()->setFont(step_ == Step::code ? codeFont_ : Style::font(17));
    submit_->setText(texts.button);
    submit_->setAccessibleName(texts.button);

    const bool submittable = canSubmit();
    // A text that cannot be sent dims the button; while busy it stays disabled whatever the text,
    // and shows its busy state.
    submit_->setFillOpacity(submittable ? 1 : 0.35);
    submit_->setEnabled(submittable && !busy_);
    submit_->setBusy(busy_);
    errorRow_->setVisible(error_.has_value());
    errorText_->setText(error_ ? DisplayText::paragraph(*error_) : QString());
    differentEmail_->parentWidget()->setVisible(step_ != Step::email);
    signUpRow_->setVisible(step_ == Step::email);
    fitHeight();
}

void SignInView::fitHeight() {
    // Activating first makes the layout account for the rows just shown or hidden; the height is
    // its total at the fixed width, since the wrapped labels depend on that width.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(windowWidth));
}

void SignInView::submitSignIn() {
    // Marking busy and clearing the error before starting disables the button at once, so a second
    // Return or click is refused while the request runs.
    busy_ = true;
    error_.reset();
    redraw();
    const Step step = step_;
    // The step and all three texts are copied into plain strings, so the background task reads
    // none of the view's members.
    const std::string email = email_.toStdString(), code = code_.toStdString(), totp = totp_.toStdString();
    background_.run(
        [server = tovik::AppConfig::server(), step, email, code, totp]() -> Outcome {
            tovik::TovikAPI api(server, std::nullopt);
            try {
                if (step == Step::email) {
                    api.startLogin(email);
                    return {};
                }
                auto second = step == Step::twoFactor ? std::optional<std::string>(totp) : std::nullopt;
                return {api.verifyLogin(email, code, second), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        },
        [this, step](std::optional<Outcome> outcome) {
            busy_ = false;
            if (outcome && outcome->error) {
                setError(errorText(outcome->error));
                return;
            }
            if (step == Step::email) {
                // A sent e-mail moves on to the code step and puts the cursor in the now empty or
                // remembered code field.
                setStep(Step::code);
                field_->edit()->setFocus();
                return;
            }
            const tovik::LoginResult& reply = *outcome->reply;
            if (reply.needs2fa.value_or(false)) {
                // The e-mail and code stay stored, so the next submit verifies both again together
                // with the second factor.
                setStep(Step::twoFactor);
                return;
            }
            // Only a reply with both a token and a user completes, and a missing expiry becomes
            // the far future. redraw runs first so the button leaves its busy state before the
            // window is dismissed.
            if (reply.token && reply.user) {
                redraw();
                model_->completeSignIn({*reply.token, reply.user->email, reply.user->tier,
                                        reply.expiresAt.value_or(platform::Date::distantFuture())});
                scenes_->dismissWindow(Scenes::signIn);
                return;
            }
            // A reply neither asking for a second factor nor carrying a token and user is a
            // failure.
            setError(QStringLiteral("Sign-in failed."));
        });
}

void SignInView::useDifferentEmail() {
    code_.clear();
    totp_.clear();
    // The error is cleared before setStep, so its redraw shows none.
    error_.reset();
    setStep(Step::email);
}

void SignInView::openSignup() {
    platform::Workspace::shared()->openURL(tovik::AppConfig::server().appendingPath("signup"));
}

void SignInView::submitFromField() {
    if (canSubmit() && !busy_)
        submitSignIn();
}

void SignInView::prepareOnAppear() {
    // A fresh start only after a close and when no request is running; a request still on its way
    // keeps its step and texts. startOver_ is cleared either way, so a close during a request does
    // not reset a later show.
    if (startOver_ && !busy_) {
        // A window closed and opened again is a new sign-in.
        email_.clear();
        code_.clear();
        totp_.clear();
        error_.reset();
        step_ = Step::email;
        // The field is cleared directly because setStep is not used here.
        field_->edit()->clear();
    }
    startOver_ = false;
    // A new art image is drawn on every appearance, not only on a fresh start.
    art_ = drawArt();
    artView_->setResource(imagePath(art_));
    redraw();
    field_->edit()->setFocus();
}

void SignInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program asks for prepare the window.
    if (!event->spontaneous())
        prepareOnAppear();
}

void SignInView::closeEvent(QCloseEvent* event) {
    // Only marks the next show; the texts stay as they are until then.
    startOver_ = true;
    QWidget::closeEvent(event);
}

void SignInView::keyPressEvent(QKeyEvent* event) {
    // Return anywhere in the window is its default action.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && submit_->isEnabled()) {
        submitSignIn();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pandrel
