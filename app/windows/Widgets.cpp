/*
 * Provides the shared painted pieces: a one-pixel divider, a bordered rounded box, and a row
 * button that fills only while hovered or keyboard-focused. There is also a factory for labels
 * that show plain text.
 */
#include "app/windows/Widgets.h"

#include "app/windows/Style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace pandrel {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Style::primary(palette(), 0.12));
}

RoundedBox::RoundedBox(int radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset places the one-pixel border on whole pixels inside the widget, so it
    // isn't half clipped at the edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(shape, Style::controlBackground(palette()));
    painter.setPen(QPen(Style::primary(palette(), 0.1), 1));
    painter.drawPath(shape);
}

RowButton::RowButton(int radius, QWidget* parent) : QAbstractButton(parent), radius_(radius) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // After the base handler runs, subclasses react to the hover change and the row repaints its
    // fill.
    hoverChanged();
    update();
}

void RowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hoverChanged();
    update();
}

void RowButton::paintEvent(QPaintEvent*) {
    // Nothing is painted while disabled, or when the row is neither hovered nor keyboard-focused.
    if (!isEnabled() || (!underMouse() && !Style::showsFocus(this)))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    // Opacity 0.12 while pressed, 0.07 while hovered, and 0.04 for keyboard focus alone.
    painter.fillPath(shape, Style::primary(palette(), underMouse() ? (isDown() ? 0.12 : 0.07) : 0.04));
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The text can't be selected or followed as a link.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setText(text);
    return label;
}

} // namespace pandrel
