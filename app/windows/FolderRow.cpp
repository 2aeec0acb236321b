/*
 * Lays out and paints one row of the folder tree: a disclosure chevron indented by depth, then a
 * check box, a drive or folder symbol and the elided title. disclosureRect and keepRect derive the
 * hit areas from the row's rectangle, and paint takes its positions from keepRect, so what is
 * drawn and what takes clicks share one geometry. The text helpers give the accessibility strings
 * for the arrow and for the check state.
 */
#include "app/windows/FolderRow.h"

#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/Checkbox.h"
#include "app/windows/Style.h"

#include <QPainter>

namespace pandrel {
namespace {

// Pixel sizes of the row's parts: disclosure is the square the chevron is centred in, and spacing
// is the gap between neighbouring parts.
constexpr int disclosure = 16;
constexpr int spacing = 8;
constexpr int trailingInset = 12;
constexpr int symbolWidth = 18;

int leadingInset(const FolderRow& row) {
    // The root sits 10 px in; a folder sits 10 px in plus 22 px per level, so depth 0 gives 10 and
    // depth 2 gives 54. The 64-bit product is capped at 1,000,000 before narrowing to int, so a
    // huge depth cannot overflow.
    return row.isRoot ? 10 : static_cast<int>(std::min<std::int64_t>(10 + 22 * row.depth, 1'000'000));
}

} // namespace

QRect FolderRow::disclosureRect(const QRect& row) const {
    // A 16 px square after the leading inset, centred vertically: in a 32 px row with top 0, its
    // top is (32 - 16) / 2 = 8.
    return {row.left() + leadingInset(*this), row.top() + (row.height() - disclosure) / 2, disclosure,
            disclosure};
}

QRect FolderRow::keepRect(const QRect& row) const {
    // QRect::right() is left + width - 1, hence the + 1. The keep area starts after the arrow's
    // square even when the row has no children, so rows at the same depth line up.
    const int left = disclosureRect(row).right() + 1 + spacing;
    // Ends trailingInset short of the row's right edge; the width is clamped at 0 when a deep
    // indent pushes left past that point.
    return {left, row.top(), std::max(0, row.right() - trailingInset - left + 1), row.height()};
}

QString FolderRow::disclosureText() const {
    return expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand");
}

QString FolderRow::stateText() const {
    // An unchecked state breaks out of the switch to the return below it, which also covers any
    // value the switch does not name.
    switch (state) {
    case tovik::CheckState::checked:
        return QStringLiteral("Kept on this Mac");
    case tovik::CheckState::mixed:
        return QStringLiteral("Partly kept");
    case tovik::CheckState::unchecked:
        break;
    }
    return QStringLiteral("Online only");
}

void FolderRow::paint(QPainter& painter, const QRect& row, const QPalette& palette, bool focused) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Symbols are rendered at the device's pixel ratio to stay sharp; with no paint device, the
    // ratio falls back to 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QColor secondary = Style::secondary(palette);

    if (hasChildren) {
        constexpr int arrow = 11;
        const QRect at = disclosureRect(row);
        painter.save();
        // Moving the origin to the square's centre lets the chevron rotate about its own middle:
        // it points right when collapsed and is turned 90 degrees when expanded.
        painter.translate(QRectF(at).center());
        if (expanded)
            painter.rotate(90);
        painter.drawPixmap(QPointF(-arrow / 2.0, -arrow / 2.0),
                           symbolPixmap(u"chevron.right", arrow, secondary, dpr));
        painter.restore();
    }

    const QRect keep = keepRect(row);
    int x = keep.left();
    const QPoint box(x, row.top() + (row.height() - Checkbox::size) / 2);
    Checkbox::paint(painter, box, state, palette);
    if (focused) {
        painter.setPen(QPen(Style::primary(palette, 0.45), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The focus ring sits 2.5 px outside the check box on every side.
        painter.drawRoundedRect(
            QRectF(box, QSizeF(Checkbox::size, Checkbox::size)).adjusted(-2.5, -2.5, 2.5, 2.5), 5, 5);
    }
    x += Checkbox::size + spacing;
    painter.drawPixmap(
        x, row.top() + (row.height() - symbolWidth) / 2,
        symbolPixmap(isRoot ? u"externaldrive.fill" : u"folder.fill", symbolWidth, Palette::accent(), dpr));
    x += symbolWidth + spacing;

    QFont font = Style::font(14, isRoot ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    // The title gets whatever the keep area has left after the box and the symbol, never a
    // negative width; elidedText trims it to that width with a trailing ellipsis.
    QRect text(x, row.top(), std::max(0, keep.right() - x + 1), row.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
    painter.restore();
}

} // namespace pandrel
