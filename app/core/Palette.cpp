/*
 * Each colour is a function-local static, built on first call and then shared, so the returned
 * references stay valid for the program's life.
 */
#include "app/core/Palette.h"

namespace pandrel {

const QColor& Palette::accent() {
    static const QColor colour(3, 17, 228);
    return colour;
}

const QColor& Palette::ink() {
    static const QColor colour(13, 13, 26);
    return colour;
}

const QColor& Palette::inkSecondary() {
    static const QColor colour(61, 61, 84);
    return colour;
}

const QColor& Palette::border() {
    static const QColor colour(213, 218, 239);
    return colour;
}

} // namespace pandrel
