/*
 * Paints a text-only button: the label in a settable colour, underlined while hovered and enabled,
 * darkened while pressed, and ringed with a dotted line when Style says focus should show. The
 * size hints come from the text's metrics plus padding that matches the inset used by the paint
 * code.
 */
#include "app/windows/LinkButton.h"

#include "app/core/Palette.h"
#include "app/windows/Style.h"

#include <QPainter>

namespace pandrel {

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), color_(Palette::accent()) {
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

void LinkButton::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize LinkButton::sizeHint() const {
    QFontMetrics metrics(font());
    // The extra 4 and 2 match the rectangle in paintEvent, which is inset 2 px at each side and 1
    // px at top and bottom, so the text fits without clipping.
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

QSize LinkButton::minimumSizeHint() const {
    return sizeHint();
}

void LinkButton::enterEvent(QEnterEvent* event) {
    // The underline depends on underMouse, so entering and leaving both ask for a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(underMouse() && isEnabled());
    painter.setFont(f);
    QColor c = color_;
    if (isDown())
        c = c.darker(130);
    painter.setPen(c);
    QRect area = rect().adjusted(2, 1, -2, -1);
    painter.drawText(area, static_cast<int>(alignment_) | Qt::TextSingleLine, text());
    if (Style::showsFocus(this)) {
        QColor ring = c;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 1, Qt::DotLine));
        // The ring uses the drawn colour at half opacity; the -1 adjustment keeps the 1 px pen
        // inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace pandrel
