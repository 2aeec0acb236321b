/*
 * Draws the accent button itself: a rounded fill, darker while pressed and lighter under the mouse
 * when enabled, a focus ring, then the optional white symbol and the text centred together as one
 * block. While busy only the fill and ring are drawn, and the child spinner, centred on each
 * resize, shows in the text's place. Size hints come from the text's width, the padding and the
 * symbol.
 */
#include "app/windows/AccentButton.h"

#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/Spinner.h"
#include "app/windows/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace pandrel {
namespace {

constexpr int symbolSize = 16;
constexpr int symbolGap = 6;
constexpr int horizontalPadding = 14;

} // namespace

AccentButton::AccentButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), spinner_(new Spinner(this)) {
    setText(text);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    spinner_->setColor(Qt::white);
    spinner_->hide();
}

void AccentButton::setRadius(int radius) {
    radius_ = radius;
    update();
}

void AccentButton::setFillOpacity(double opacity) {
    fillOpacity_ = opacity;
    update();
}

void AccentButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void AccentButton::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    update();
}

QSize AccentButton::sizeHint() const {
    QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    if (!symbol_.isEmpty())
        width += symbolSize + symbolGap;
    // Example: text 80 pixels wide with a symbol gives 80 + 28 + 22 = 130; the height is the
    // font's height plus 14, or the minimum height when that is larger.
    return {width, std::max(minimumHeight(), metrics.height() + 14)};
}

QSize AccentButton::minimumSizeHint() const {
    // The button never offers to shrink below its full content.
    return sizeHint();
}

void AccentButton::resizeEvent(QResizeEvent* event) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    QAbstractButton::resizeEvent(event);
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::accent();
    if (isDown())
        fill = fill.darker(125);
    else if (underMouse() && isEnabled())
        fill = fill.lighter(112);
    // Only the fill takes the opacity; it is reset to 1 so the ring, symbol and text stay opaque.
    painter.setOpacity(fillOpacity_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, fill);
    painter.setOpacity(1);
    if (Style::showsFocus(this)) {
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
        painter.drawPath([&] {
            QPainterPath inner;
            // The ring sits 2.5 pixels inside the edge with radii 2 smaller, so it follows the
            // fill's corners.
            inner.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius_ - 2, radius_ - 2);
            return inner;
        }());
    }
    if (busy_)
        return;

    QFontMetrics metrics(font());
    int contentWidth = metrics.horizontalAdvance(text());
    if (!symbol_.isEmpty())
        contentWidth += symbolSize + symbolGap;
    // Centres symbol plus text as one block; the text rectangle then runs from x to the right
    // edge, left-aligned, so it starts right after the symbol.
    int x = (width() - contentWidth) / 2;
    if (!symbol_.isEmpty()) {
        QPixmap symbol = symbolPixmap(symbol_, symbolSize, Qt::white, devicePixelRatioF());
        painter.drawPixmap(x, (height() - symbolSize) / 2, symbol);
        x += symbolSize + symbolGap;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace pandrel
