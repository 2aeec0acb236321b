/*
 * Shows one line of text: setText cleans the text through DisplayText::line and stores it,
 * sizeHint asks for its full width, and paintEvent elides it to the widget's current width at each
 * paint, so the stored text itself is never shortened. The height stays fixed at the font's line
 * height.
 */
#include "app/windows/ElidedLabel.h"

#include "app/windows/DisplayText.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace pandrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    QString shown = DisplayText::line(text);
    // The same text after cleaning skips the accessible name, geometry and repaint work.
    if (shown == text_)
        return;
    text_ = std::move(shown);
    setAccessibleName(text_);
    // Lets layouts ask sizeHint again for the new width.
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up: elidedText() measures in fractions, and a width rounded down would cut the text.
    QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine, shown);
}

void ElidedLabel::changeEvent(QEvent* event) {
    // A new font changes the width and height that both hints report.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace pandrel
