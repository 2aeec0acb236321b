#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringView>
#include <array>

namespace pandrel {

// A system image the views name by its symbol ("folder.fill"): the freedesktop icon-theme name the
// desktop draws it with, and our own drawing of it (resources.qrc), used where the theme has none.
struct SymbolName {
    QStringView symbol;
    QStringView themeName;
    QStringView resource;
};

inline constexpr std::array<SymbolName, 13> symbolNames{{
    {u"arrow.triangle.2.circlepath", u"emblem-synchronizing", u":/symbols/arrow.triangle.2.circlepath.svg"},
    {u"checkmark", u"object-select", u":/symbols/checkmark.svg"},
    {u"chevron.right", u"go-next", u":/symbols/chevron.right.svg"},
    {u"doc.on.doc", u"edit-copy", u":/symbols/doc.on.doc.svg"},
    {u"exclamationmark.circle.fill", u"dialog-error", u":/symbols/exclamationmark.circle.fill.svg"},
    {u"externaldrive.fill", u"drive-harddisk", u":/symbols/externaldrive.fill.svg"},
    {u"folder.fill", u"folder", u":/symbols/folder.fill.svg"},
    {u"gearshape", u"preferences-system", u":/symbols/gearshape.svg"},
    {u"info.circle", u"help-about", u":/symbols/info.circle.svg"},
    {u"lock.fill", u"changes-prevent", u":/symbols/lock.fill.svg"},
    {u"minus", u"list-remove", u":/symbols/minus.svg"},
    {u"paperplane.fill", u"document-send", u":/symbols/paperplane.fill.svg"},
    {u"person.crop.circle", u"avatar-default", u":/symbols/person.crop.circle.svg"},
}};

// The entry of a symbol, or null for a name no view uses.
inline const SymbolName* findSymbol(QStringView symbol) {
    for (const SymbolName& s : symbolNames)
        if (s.symbol == symbol)
            return &s;
    return nullptr;
}

// The resource of an image asset by its name: "Logo", "MenuBarIcon", "Brand-eye".
inline QString imagePath(QStringView asset) {
    return QStringLiteral(":/images/%1.svg").arg(asset);
}

// The desktop theme's icon for a symbol, else our drawing (black, like every template image).
// Theme icons come in the theme's own colours; symbolPixmap gives a symbol in a chosen colour.
inline QIcon symbolIcon(QStringView symbol) {
    const SymbolName* s = findSymbol(symbol);
    if (s == nullptr)
        return {};
    return QIcon::fromTheme(s->themeName.toString(), QIcon(s->resource.toString()));
}

// A template image (our symbols, "MenuBarIcon") drawn in one colour: only its shape counts. Sharp at
// the screen's device pixel ratio; `size` is in device-independent pixels.
inline QPixmap templatePixmap(const QString& resource, QSize size, const QColor& color, qreal dpr) {
    QPixmap pixmap = QIcon(resource).pixmap(size, dpr);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// Our drawing of a symbol in the colour a view sets (white on the accent, the red of an error),
// which a theme icon in its own colours could not follow. Null for a name no view uses.
inline QPixmap symbolPixmap(QStringView symbol, int size, const QColor& color, qreal dpr) {
    const SymbolName* s = findSymbol(symbol);
    if (s == nullptr)
        return {};
    return templatePixmap(s->resource.toString(), QSize(size, size), color, dpr);
}

} // namespace pandrel
