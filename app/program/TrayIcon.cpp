#include "app/program/TrayIcon.h"

#include "app/program/PanelWindow.h"
#include "app/resources/SymbolNames.h"

#include <QApplication>
#include <QPalette>

namespace pandrel {
namespace {

// Desktops whose top bar is dark whatever the windows' theme is.
bool darkTopBar() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    for (auto name : {u"gnome", u"unity", u"ubuntu", u"pantheon", u"budgie"})
        if (desktop.contains(name))
            return true;
    return false;
}

} // namespace

TrayIcon::TrayIcon(PanelWindow* panel, Retry retry, QObject* parent)
    : QObject(parent), panel_(panel), retry_(retry), attemptsLeft_(retry.attempts) {
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(retry_.interval);
    connect(&retryTimer_, &QTimer::timeout, this, &TrayIcon::attach);
    attach();
}

TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::trayImage() const {
    // A template: only its shape counts, drawn in the colour of the tray's text.
    const QColor color =
        darkTopBar() ? QColor(Qt::white) : QApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        for (qreal dpr : {1.0, 2.0})
            icon.addPixmap(templatePixmap(imagePath(u"MenuBarIcon"), QSize(size, size), color, dpr));
    return icon;
}

void TrayIcon::attach() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = std::make_unique<QSystemTrayIcon>(trayImage());
        icon_->setToolTip(QStringLiteral("Pandrel"));
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
        icon_->show();
        emit shown();
        return;
    }
    if (attemptsLeft_-- > 0) {
        retryTimer_.start();
        return;
    }
    panel_->showWindow();
    emit fellBack();
}

bool TrayIcon::isVisible() const {
    return icon_ && icon_->isVisible();
}

void TrayIcon::performClick() {
    if (icon_)
        panel_->popUp(icon_->geometry());
}

void TrayIcon::showPanel() {
    if (isVisible())
        performClick();
    else
        panel_->showWindow();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason) {
    // Every kind of click opens the panel: some trays send only one kind.
    if (panel_->isVisible() && panel_->isPopup()) {
        panel_->hide();
        return;
    }
    // The click that took the focus from the popup has closed it already.
    if (panel_->closedJustNow())
        return;
    performClick();
}

} // namespace pandrel
