#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace pandrel {

// The views' fonts and the colours they name beside the palette. Sizes are device-independent
// pixels, which is what the designs' points are.
namespace Style {

// The desktop's font at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// A font at a pixel size and weight whose digits are all one width, so that the digits of a code
// line up: the desktop's font when its digits are, else its fixed-width font when its digits are
// (fontconfig's idea of a fixed pitch is no promise either way), else the first installed family
// whose digits are, fixed-width families first.
QFont digitsFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// Text styles: a row's title, the normal text, smaller notes, and the smallest captions.
QFont headline();
QFont body();
QFont callout();
QFont caption();

// The text colour of the palette at an opacity: the "primary colour" of hover fills and borders.
QColor primary(const QPalette& palette, double opacity = 1.0);
// Secondary text: the text colour, faded.
QColor secondary(const QPalette& palette);
// The background of controls (lists, check boxes): the palette's base.
QColor controlBackground(const QPalette& palette);
// The red of errors.
QColor red();
// Whether the palette is a dark one (light text on a dark window).
bool isDark(const QPalette& palette);

// Whether the widget has the focus and the user moves the focus with the keyboard: when to draw a
// focus ring (a click gives the focus too, but needs no ring).
bool showsFocus(const QWidget* widget);

// Sets the text colour of a widget (labels and the like) without touching the rest of its palette.
void setTextColor(QWidget* widget, const QColor& color);

// A palette with light colours whatever the desktop's theme: for the sign-in window, which is
// always light.
QPalette lightPalette();

} // namespace Style
} // namespace pandrel
