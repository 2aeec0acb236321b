#pragma once

#include "kit/model/CheckState.h"

#include <QPalette>
#include <QRect>

class QPainter;

namespace pandrel {

// The folder tree's tri-state check box, 16 by 16: filled with the accent colour and a white check
// mark or dash when kept or partly kept, an empty box on the control background when online only.
struct Checkbox {
    static constexpr int size = 16;

    // Draws the box for `state` in the 16 by 16 square at `topLeft`.
    static void paint(QPainter& painter, QPoint topLeft, tovik::CheckState state, const QPalette& palette);
};

} // namespace pandrel
