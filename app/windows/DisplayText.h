#pragma once

#include <QString>
#include <string_view>

namespace pandrel {

// Text from the service or the user made safe to show: control characters, and the characters that
// reorder text (bidirectional embeddings, overrides and isolates), become visible replacement marks
// (or spaces), and a text longer than any window can show is cut, so that a megabyte-long message
// never freezes a label. Show the result as plain text (Qt::PlainText).
namespace DisplayText {

// Characters kept of a line and of a paragraph: more than any window of the program shows.
inline constexpr qsizetype lineLimit = 500;
inline constexpr qsizetype paragraphLimit = 2000;

// One line: tabs and line breaks become spaces, other control characters and the reordering
// characters U+FFFD.
QString line(QStringView text, qsizetype limit = lineLimit);
QString line(std::string_view utf8, qsizetype limit = lineLimit);
// Wrapping text: line breaks stay (as "\n"), tabs become spaces, other control characters and the
// reordering characters U+FFFD.
QString paragraph(QStringView text, qsizetype limit = paragraphLimit);
QString paragraph(std::string_view utf8, qsizetype limit = paragraphLimit);

// Text for a menu entry or a button, where "&" marks a shortcut key: each "&" doubled.
QString menuText(const QString& text);

} // namespace DisplayText
} // namespace pandrel
