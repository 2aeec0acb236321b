/*
 * Wraps the panel view in a window that switches between a frameless, always-on-top popup and a
 * normal window. setPopup swaps the flags and margins and refits. fitToContent fixes the size to
 * the panel width plus margins and the view's height for that width. popUp places the popup beside
 * an anchor inside the screen's free area. event refits on layout changes and hides the popup when
 * it loses activation, noting the time for closedJustNow.
 */
#include "app/program/PanelWindow.h"

#include "app/program/Present.h"
#include "app/windows/PanelView.h"
#include "app/windows/Style.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// Also the popup's layout margin, so the one-pixel outline drawn in paintEvent lies outside the
// view.
constexpr int border = 1;
constexpr int gap = 4; // between the icon and the popup
// A deactivation younger than this counts as caused by the same click on the icon.
constexpr qint64 clickMilliseconds = 400;

} // namespace

PanelWindow::PanelWindow(AppModel* model, Scenes* scenes) : view_(new PanelView(model, scenes, this)) {
    setObjectName(QStringLiteral("panelWindow"));
    setWindowTitle(QStringLiteral("Pandrel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(border, border, border, border);
    layout->addWidget(view_);
    setPopup(true);
}

void PanelWindow::setPopup(bool popup) {
    // configured_ lets the first call through even when the mode already matches popup_.
    if (popup == popup_ && configured_)
        return;
    popup_ = popup;
    configured_ = true;
    // setWindowFlags hides a shown widget, so visibility is read first and restored afterwards.
    const bool shown = isVisible();
    setWindowFlags(popup ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         : Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint);
    layout()->setContentsMargins(popup ? QMargins(border, border, border, border) : QMargins());
    fitToContent();
    if (shown)
        show();
}

void PanelWindow::fitToContent() {
    QMargins m = layout()->contentsMargins();
    int height = view_->heightForWidth(PanelView::panelWidth);
    // A view without height-for-width returns a negative value; its size hint's height is used
    // instead.
    if (height < 0)
        height = view_->sizeHint().height();
    setFixedSize(PanelView::panelWidth + m.left() + m.right(), height + m.top() + m.bottom());
}

void PanelWindow::popUp(const QRect& anchor) {
    setPopup(true);
    fitToContent();
    // An invalid anchor, such as a tray that reports no geometry, becomes a 1×1 rectangle at the
    // pointer.
    QRect at = anchor.isValid() ? anchor : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        // Below an icon in the upper half of the screen, above one in the lower half.
        int x = at.center().x() - width() / 2;
        // Example: on a 1080-pixel screen an icon at top 0 and height 22 has bottom 21 and centre
        // 11, which is above 540, so y = 21 + 4 = 25.
        int y =
            at.center().y() < screen->geometry().center().y() ? at.bottom() + gap : at.top() - height() - gap;
        // The max keeps clamp's bounds ordered when the window is wider than the free area; it
        // then sits at the left edge.
        x = std::clamp(x, free.left(), std::max(free.left(), free.right() - width() + 1));
        y = std::clamp(y, free.top(), std::max(free.top(), free.bottom() - height() + 1));
        move(x, y);
    }
    present(this);
}

void PanelWindow::showWindow() {
    setPopup(false);
    showNormal();
    present(this);
}

bool PanelWindow::closedJustNow() const {
    return closedAt_.isValid() && closedAt_.elapsed() < clickMilliseconds;
}

bool PanelWindow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The content changed its height (a row more, a longer line): the window follows.
        bool handled = QWidget::event(event);
        // The base handler runs first so the layout has settled before the size is read.
        fitToContent();
        return handled;
    }
    if (event->type() == QEvent::WindowDeactivate && popup_ && isVisible()) {
        // A menu of the panel (the settings menu) takes no activation; anything else does.
        hide();
        closedAt_.start();
    }
    return QWidget::event(event);
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && popup_) {
        // Escape hides without starting closedAt_, so closedJustNow does not block the next click.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (popup_) {
        // Only the popup gets an outline; as a normal window it has no margins and the frame is
        // drawn by the window manager.
        painter.setPen(Style::primary(palette(), 0.25));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace pandrel
