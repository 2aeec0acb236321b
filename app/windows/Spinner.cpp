/*
 * Draws twelve spokes around the centre and advances a step counter every 80 ms while the widget
 * is shown, so the darkest spoke goes round once in 960 ms. The timer starts on show and stops on
 * hide, and each tick repaints.
 */
#include "app/windows/Spinner.h"

#include <QPainter>
#include <cmath>

namespace pandrel {
namespace {

constexpr int spokes = 12;

} // namespace

Spinner::Spinner(QWidget* parent, int size) : QWidget(parent) {
    setFixedSize(size, size);
    // Mouse events pass through the spinner to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side / 2, inner = outer * 0.45, thickness = std::max(1.5, side / 9);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor base = color_.isValid() ? color_ : palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is the darkest; the ones behind it fade.
        int age = (step_ - i + spokes) % spokes;
        QColor c = base;
        c.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.75 * age / (spokes - 1))));
        QPen pen(c, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Angle 0 points up, because y is the negated cosine in screen coordinates, and the spokes
        // go round clockwise.
        const double angle = 2 * M_PI * i / spokes;
        const double x = std::sin(angle), y = -std::cos(angle);
        // The outer end stops half a thickness short of the edge, so the round cap stays inside
        // the widget.
        painter.drawLine(QPointF(x * inner, y * inner),
                         QPointF(x * (outer - thickness / 2), y * (outer - thickness / 2)));
    }
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace pandrel
