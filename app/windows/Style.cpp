/*
 * Gives the windows their fonts, colours and palette helpers. Fonts are the application font at a
 * pixel size and weight. digitsFont searches for a font whose digits all share one width: first
 * the desktop font, then the system fixed font, then every installed family with fixed-pitch ones
 * first, falling back to the fixed font. lightPalette builds a fixed light scheme from the shared
 * ink, accent and border colours.
 */
#include "app/windows/Style.h"

#include "app/core/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>

namespace pandrel::Style {

namespace {

QFont sized(QFont f, int pixelSize, QFont::Weight weight) {
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Whether the font has every digit, each as wide as the next, and no kerning between them.
bool digitsOfOneWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString digits = QStringLiteral("0123456789");
    const qreal width = metrics.horizontalAdvance(u'0');
    for (QChar digit : digits)
        if (!metrics.inFont(digit) || metrics.horizontalAdvance(digit) != width)
            return false;
    // Equal advances per digit are not enough: the whole string must be ten single widths, or
    // kerning between pairs would make a code's width vary.
    return qFuzzyCompare(metrics.horizontalAdvance(digits), digits.size() * width);
}

} // namespace

QFont font(int pixelSize, QFont::Weight weight) {
    return sized(QApplication::font(), pixelSize, weight);
}

QFont digitsFont(int pixelSize, QFont::Weight weight) {
    const QFont fixed = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixelSize, weight);
    for (const QFont& desktop : {font(pixelSize, weight), fixed})
        if (digitsOfOneWidth(desktop))
            return desktop;
    QStringList families = QFontDatabase::families();
    // stable_partition moves fixed-pitch families to the front while keeping the database's order
    // within each group, so monospaced families are tried first.
    std::stable_partition(families.begin(), families.end(),
                          [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
    for (const QString& family : families)
        if (QFont installed = sized(QFont(family), pixelSize, weight); digitsOfOneWidth(installed))
            return installed;
    // When no family passes, the fixed font is returned even though its digits failed the check.
    return fixed;
}

QFont headline() {
    return font(13, QFont::DemiBold);
}

QFont body() {
    return font(13);
}

QFont callout() {
    return font(12);
}

QFont caption() {
    return font(11);
}

QColor primary(const QPalette& palette, double opacity) {
    QColor c = palette.color(QPalette::WindowText);
    // This replaces the colour's alpha rather than scaling it.
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QColor secondary(const QPalette& palette) {
    // Secondary text is the window text at reduced alpha, a little stronger on dark palettes.
    return primary(palette, isDark(palette) ? 0.6 : 0.55);
}

QColor controlBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor red() {
    return {0xE0, 0x1B, 0x24};
}

bool isDark(const QPalette& palette) {
    // A window colour below mid lightness, 128 of 255, counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool showsFocus(const QWidget* widget) {
    // Focus counts as shown only once the window has seen a keyboard focus change, so a mouse
    // click alone draws no focus mark.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    // Setting all three text roles makes the colour hold for labels, edits and buttons alike.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, color);
    widget->setPalette(p);
}

QPalette lightPalette() {
    QPalette p;
    const QColor white(Qt::white), ink = Palette::ink();
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF6, 0xFB));
    p.setColor(QPalette::Button, QColor(0xF5, 0xF6, 0xFB));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(role, ink);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::PlaceholderText, QColor(153, 153, 153));
    p.setColor(QPalette::Highlight, Palette::accent());
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, Palette::accent());
    p.setColor(QPalette::Mid, Palette::border());
    // Colours set without a group apply to every group; only the three disabled text roles are
    // then overridden with one grey.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9A, 0x9A, 0xA8));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9A, 0x9A, 0xA8));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9A, 0x9A, 0xA8));
    return p;
}

} // namespace pandrel::Style
