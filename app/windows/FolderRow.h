#pragma once

#include "kit/model/CheckState.h"

#include <QPalette>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;

namespace pandrel {

// One row of the folder tree as drawn: "Sync everything" on top, or a folder.
struct FolderRow {
    static constexpr int height = 32;

    bool isRoot = false;
    std::int64_t depth = 0;
    tovik::CheckState state = tovik::CheckState::unchecked;
    bool hasChildren = false;
    bool expanded = false;
    QString title;

    // Where the disclosure arrow takes clicks, in a row drawn in `row`.
    QRect disclosureRect(const QRect& row) const;
    // Where the keep button (check box, symbol, title and the space after) takes clicks.
    QRect keepRect(const QRect& row) const;
    // Draws the row; `focused` rings the check box, for the keyboard.
    void paint(QPainter& painter, const QRect& row, const QPalette& palette, bool focused = false) const;
    // The accessibility label of the disclosure arrow.
    QString disclosureText() const;
    // The accessibility value of the keep button.
    QString stateText() const;
};

} // namespace pandrel
