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
    : QWidget(parent), model_(model), scenes_(scenes), form_(new GroupedForm(this)) {
    setObjectName(QStringLiteral("accountSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(form_);
    column->addStretch(1);
    connect(model_, &AppModel::sessionChanged, this, &AccountSettings::redraw);
    redraw();
}

QString AccountSettings::planText(const std::string& tier) {
    return DisplayText::line(platform::text::capitalized(tier));
}

QString AccountSettings::serverText() {
    return DisplayText::line(tovik::AppConfig::server().host());
}

void AccountSettings::redraw() {
    form_->clearRows();
    const auto& session = model_->session();
    if (!session) {
        auto* text = plainLabel(QStringLiteral("You are not signed in."), Style::body(), this);
        text->setObjectName(QStringLiteral("notSignedIn"));
        text->setContentsMargins(12, 0, 12, 0);
        form_->addRow(text);
        auto* signIn = new QPushButton(QStringLiteral("Sign In…"), this);
        signIn->setObjectName(QStringLiteral("accountSignIn"));
        connect(signIn, &QPushButton::clicked, this, [this] { scenes_->openWindow(Scenes::signIn); });
        form_->setFooter(trailingButton(signIn, this));
        return;
    }
    auto value = [this](const QString& text, const char* name) {
        auto* label = new ElidedLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(Style::body());
        label->setText(text);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Style::setTextColor(label, Style::secondary(palette()));
        return label;
    };
    form_->addRow(QStringLiteral("Email"), value(QString::fromStdString(session->email), "accountEmail"));
    form_->addRow(QStringLiteral("Plan"), value(planText(session->tier), "accountPlan"));
    form_->addRow(QStringLiteral("Server"), value(serverText(), "accountServer"));
    auto* signOut = new QPushButton(QStringLiteral("Sign Out…"), this);
    signOut->setObjectName(QStringLiteral("accountSignOut"));
    connect(signOut, &QPushButton::clicked, this, [this] { model_->signOut(); });
    form_->setFooter(trailingButton(signOut, this));
}

void AccountSettings::showEvent(QShowEvent* event) {
    // The server is read at each drawing.
    redraw();
    QWidget::showEvent(event);
}

} // namespace pandrel
