/*
 * Paints the folder tree's check box onto a caller's painter: a rounded square that takes the
 * accent colour for fill and border in any state but unchecked, with a centred white symbol chosen
 * by the state.
 */
#include "app/windows/Checkbox.h"

#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/Style.h"

#include <QPainter>
#include <QPainterPath>

namespace pandrel {

void Checkbox::paint(QPainter& painter, QPoint topLeft, tovik::CheckState state, const QPalette& palette) {
    using tovik::CheckState;
    // Saved and restored so that the antialiasing hint and pen set here do not leak into the
    // caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool filled = state != CheckState::unchecked;
    // The border is drawn inside the box, half a pixel in.
    QRectF box(QPointF(topLeft) + QPointF(0.5, 0.5), QSizeF(size - 1, size - 1));
    QPainterPath shape;
    shape.addRoundedRect(box, 3.5, 3.5);
    painter.fillPath(shape, filled ? Palette::accent() : Style::controlBackground(palette));
    painter.setPen(QPen(filled ? Palette::accent() : Style::primary(palette, 0.3), 1));
    painter.drawPath(shape);
    if (filled) {
        constexpr int mark = 10;
        const QString symbol =
            state == CheckState::checked ? QStringLiteral("checkmark") : QStringLiteral("minus");
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The 10-pixel symbol sits (16 - 10) / 2 = 3 pixels in from each edge of the 16-pixel box.
        painter.drawPixmap(topLeft + QPoint((size - mark) / 2, (size - mark) / 2),
                           symbolPixmap(symbol, mark, Qt::white, dpr));
    }
    painter.restore();
}

} // namespace pandrel
