/*
 * Checks that each brand colour accessor returns an opaque colour of RGB spec equal to its 0–255
 * channels scaled to floats, that the accent's hex name matches the same channels, and that
 * repeated calls return one object.
 */
#include "app/core/Palette.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

TEST(PaletteTest, TheFourBrandColoursAreOpaqueSRGB) {
    struct Case {
        const QColor& colour;
        int red, green, blue;
    } cases[] = {
        {Palette::accent(), 3, 17, 228},
        {Palette::ink(), 13, 13, 26},
        {Palette::inkSecondary(), 61, 61, 84},
        {Palette::border(), 213, 218, 239},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.colour, QColor::fromRgbF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f))
            << c.colour.name().toStdString();
        EXPECT_EQ(c.colour.spec(), QColor::Rgb);
        EXPECT_EQ(c.colour.alpha(), 255);
    }
    EXPECT_EQ(Palette::accent().name(), QStringLiteral("#0311e4"));
    EXPECT_EQ(&Palette::accent(), &Palette::accent());
}

} // namespace
} // namespace pandrel
