#include "app/windows/DisplayText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace pandrel {
namespace {

// Names and messages from the service show every character in the order it was sent: the
// characters that would reorder a line or hide part of it become the same mark as a control
// character.
TEST(DisplayTextTest, ReorderingAndControlCharactersBecomeVisibleMarks) {
    struct Case {
        QString text, line, paragraph;
    } cases[] = {
        {u"invoice\u202Etxt.exe"_s, u"invoice\uFFFDtxt.exe"_s,
         u"invoice\uFFFDtxt.exe"_s}, // right-to-left override
        {u"a\u202Ab\u202Bc\u202Cd\u202De"_s, u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"_s,
         u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"_s}, // embeddings, their end, left-to-right override
        {u"\u2066a\u2067b\u2068c\u2069"_s, u"\uFFFDa\uFFFDb\uFFFDc\uFFFD"_s,
         u"\uFFFDa\uFFFDb\uFFFDc\uFFFD"_s}, // isolates and their end
        {u"report\u0007.pdf"_s, u"report\uFFFD.pdf"_s, u"report\uFFFD.pdf"_s},
        {u"one\r\ntwo\u2028three\tfour"_s, u"one two three four"_s, u"one\ntwo\nthree four"_s},
        // Right-to-left script is text, not a control: it stays, as do the marks beside the overrides.
        {u"\u05E9\u05DC\u05D5\u05DD.txt \u200F\u2029"_s, u"\u05E9\u05DC\u05D5\u05DD.txt \u200F "_s,
         u"\u05E9\u05DC\u05D5\u05DD.txt \u200F\n"_s},
        {u"a\u2029b\u202Fc\u2065d\u206Ae"_s, u"a b\u202Fc\u2065d\u206Ae"_s, u"a\nb\u202Fc\u2065d\u206Ae"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayText::line(c.text), c.line) << c.text.toStdString();
        EXPECT_EQ(DisplayText::paragraph(c.text), c.paragraph) << c.text.toStdString();
        EXPECT_EQ(DisplayText::line(c.text.toStdString()), c.line) << c.text.toStdString();
    }
}

} // namespace
} // namespace pandrel
