/*
 * Draws a white rounded box around a frameless, transparent line edit, with a grey label in the
 * same grid cell behind it as its placeholder. The label shows only while the edit's text is
 * empty; this is checked on every text change and on setPlaceholder. An event filter on the edit
 * repaints the box whenever the edit gains or loses focus, so paintEvent can switch the border
 * between a thin border-coloured line and a thicker accent line.
 */
#include "app/windows/SignInField.h"

#include "app/core/Palette.h"
#include "app/windows/Style.h"
#include "app/windows/Widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace pandrel {

SignInField::SignInField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    placeholder_ = plainLabel({}, Style::font(17), this);
    // Mouse presses pass through the placeholder, so a click over it reaches the box and focuses
    // the edit.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    Style::setTextColor(placeholder_, QColor(153, 153, 153));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("signInField"));
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = edit_->palette();
    // A transparent base lets the white box painted by paintEvent show through the edit.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Palette::ink());
    edit_->setPalette(p);
    // Both in one cell: the placeholder behind the field.
    layout->addWidget(placeholder_, 0, 0);
    layout->addWidget(edit_, 0, 0);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &SignInField::updatePlaceholder);
}

void SignInField::setPlaceholder(const QString& text) {
    placeholder_->setText(text);
    // The placeholder text also serves as the edit's accessible name, since the label is not the
    // edit's own placeholder.
    edit_->setAccessibleName(text);
    updatePlaceholder();
}

bool SignInField::focused() const {
    return edit_->hasFocus();
}

void SignInField::updatePlaceholder() {
    placeholder_->setVisible(edit_->text().isEmpty());
}

bool SignInField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void SignInField::mousePressEvent(QMouseEvent* event) {
    // The whole box is the field.
    edit_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void SignInField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focus = focused();
    const qreal line = focus ? 2 : 1;
    // The border lies inside the box: inset by half its width.
    QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 12 - line / 2, 12 - line / 2);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(focus ? Palette::accent() : Palette::border(), line));
    painter.drawPath(shape);
}

} // namespace pandrel
