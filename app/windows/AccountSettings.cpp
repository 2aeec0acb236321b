/*
 * Builds the account tab as two grouped forms in one column, only one visible at a time: the
 * signed-out form, whose Sign In… opens the sign-in window through Scenes, and the signed-in form
 * with email, plan and server and Sign Out…, which calls the model. redraw picks the form from the
 * model's session and fills the values; it runs at construction, on each sessionChanged and on
 * each show.
 */
#include "app/windows/AccountSettings.h"

#include "app/core/AppModel.h"
#include "app/windows/DisplayText.h"
#include "app/windows/ElidedLabel.h"
#include "app/windows/GroupedForm.h"
#include "app/windows/Scenes.h"
#include "app/windows/Style.h"
#include "app/windows/Widgets.h"
#include "kit/model/AppConfig.h"
#include "platform/text/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// A row of flexible space and one button at the trailing edge.
QWidget* trailingButton(QPushButton* button, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(button);
    return row;
}

} // namespace

AccountSettings::AccountSettings(AppModel* model, Scenes* scenes, QWidget* parent)
    : QWidget(parent), model_(model), signedOut_(new GroupedForm(this)), signedIn_(new GroupedForm(this)) {
    setObjectName(QStringLiteral("accountSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);

    auto* text = plainLabel(QStringLiteral("You are not signed in."), Style::body(), signedOut_);
    text->setObjectName(QStringLiteral("notSignedIn"));
    text->setContentsMargins(12, 0, 12, 0);
    signedOut_->addRow(text);
    auto* signIn = new QPushButton(QStringLiteral("Sign In…"), this);
    signIn->setObjectName(QStringLiteral("accountSignIn"));
    connect(signIn, &QPushButton::clicked, this, [scenes] { scenes->openWindow(Scenes::signIn); });
    signedOut_->setFooter(trailingButton(signIn, signedOut_));
    column->addWidget(signedOut_);

    // Each value is a right-aligned label in the palette's secondary colour, named so it can be
    // found by object name.
    auto value = [this](const char* name) {
        auto* label = new ElidedLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(Style::body());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Style::setTextColor(label, Style::secondary(palette()));
        return label;
    };
    email_ = value("accountEmail");
    plan_ = value("accountPlan");
    server_ = value("accountServer");
    signedIn_->addRow(QStringLiteral("Email"), email_);
    signedIn_->addRow(QStringLiteral("Plan"), plan_);
    signedIn_->addRow(QStringLiteral("Server"), server_);
    auto* signOut = new QPushButton(QStringLiteral("Sign Out…"), this);
    signOut->setObjectName(QStringLiteral("accountSignOut"));
    // Only asks the model; the forms switch when sessionChanged reaches redraw.
    connect(signOut, &QPushButton::clicked, this, [this] { model_->signOut(); });
    signedIn_->setFooter(trailingButton(signOut, signedIn_));
    column->addWidget(signedIn_);
    column->addStretch(1);

    connect(model_, &AppModel::sessionChanged, this, &AccountSettings::redraw);
    redraw();
}

QString AccountSettings::planText(const std::string& tier) {
    return DisplayText::line(platform::text::capitalized(tier));
}

QString AccountSettings::serverText() {
    // Read from AppConfig at each call, not kept, so a changed server shows at the next redraw.
    return DisplayText::line(tovik::AppConfig::server().host());
}

void AccountSettings::redraw() {
    const auto& session = model_->session();
    // The two forms are always shown opposite each other, decided by whether a session exists.
    signedOut_->setVisible(!session);
    signedIn_->setVisible(session.has_value());
    // Signed out, the value labels keep their old text, hidden with their form.
    if (!session)
        return;
    email_->setText(QString::fromStdString(session->email));
    plan_->setText(planText(session->tier));
    server_->setText(serverText());
}

void AccountSettings::showEvent(QShowEvent* event) {
    // The server is read at each drawing.
    redraw();
    QWidget::showEvent(event);
}

} // namespace pandrel
