#include "app/program/TrayIcon.h"

#include "app/program/PanelWindow.h"
#include "app/resources/SymbolNames.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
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

// A template image drawn at the size the tray asks for, when it asks: the icon is in the tray
// without waiting for pictures of every size.
class TemplateIconEngine : public QIconEngine {
public:
    TemplateIconEngine(QString resource, QColor color) : resource_(std::move(resource)), color_(color) {}

    QIconEngine* clone() const override { return new TemplateIconEngine(resource_, color_); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : {16, 22, 24, 32, 48, 64})
            sizes << QSize(size, size);
        return sizes;
    }
    // `size` in device pixels: the icon gives the result the device pixel ratio it was asked for.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return templatePixmap(resource_, size, color_, 1.0);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }

private:
    QString resource_;
    QColor color_;
};

} // namespace

TrayIcon::TrayIcon(std::function<PanelWindow*()> panel, Retry retry, QObject* parent)
    : QObject(parent), panel_(std::move(panel)), retry_(retry), attemptsLeft_(retry.attempts) {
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
    return QIcon(new TemplateIconEngine(imagePath(u"MenuBarIcon"), color));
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
    panel_()->showWindow();
    emit fellBack();
}

bool TrayIcon::isVisible() const {
    return icon_ && icon_->isVisible();
}

void TrayIcon::performClick() {
    if (icon_)
        panel_()->popUp(icon_->geometry());
}

void TrayIcon::showPanel() {
    if (isVisible())
        performClick();
    else
        panel_()->showWindow();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason) {
    // Every kind of click opens the panel: some trays send only one kind.
    if (panel_()->isVisible() && panel_()->isPopup()) {
        panel_()->hide();
        return;
    }
    // The click that took the focus from the popup has closed it already.
    if (panel_()->closedJustNow())
        return;
    performClick();
}

} // namespace pandrel
