#pragma once

#include <QColor>

namespace pandrel {

// The program's four brand colours, opaque sRGB, each made once on first use.
struct Palette {
    static const QColor& accent();       // #0311E4: the tint of every window, filled buttons, check boxes
    static const QColor& ink();          // #0D0D1A: titles and typed text of the sign-in window
    static const QColor& inkSecondary(); // #3D3D54: secondary text
    static const QColor& border();       // #D5DAEF: the sign-in field's border without focus
};

} // namespace pandrel
