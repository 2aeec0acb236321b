#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode text the way the desktop platform treats strings (UTF-8 in, UTF-8 out), over ICU.
namespace platform::text {

// Canonical composition (NFC); ASCII comes back unchanged without a trip through ICU.
std::string nfc(std::string_view s);
// Compatibility composition (NFKC): look-alike forms (full-width, ligatures, leaders) become the
// characters they stand for, "．．" and "‥" both "..".
std::string nfkc(std::string_view s);
// Equal when canonically equivalent.
bool equal(std::string_view a, std::string_view b);
// A hash that agrees with `equal`.
std::size_t hash(std::string_view s);

// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view s);
std::string firstGraphemes(std::string_view s, std::size_t n);
std::string lastGraphemes(std::string_view s, std::size_t n);
std::string dropLastGraphemes(std::string_view s, std::size_t n);

// Full Unicode upper-casing (one character may become several: "ß" gives "SS").
std::string uppercase(std::string_view s);
// Each word's first character upper case (title case) and its other characters lower case, where
// words are what spaces, tabs and line breaks separate: "pro plan" and "PRO PLAN" give "Pro Plan".
std::string capitalized(std::string_view s);
// Trims Unicode space separators (category Zs) and the tab at both ends; line breaks stay.
std::string trimSpacesAndTabs(std::string_view s);

// The bidirectional controls (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069): invisible
// themselves, they reorder the text around them, so that what is shown is not what is there.
bool isBidiControl(char32_t c);
bool hasBidiControls(std::string_view s);
// The text without the characters that show nothing of their own: white space, format characters,
// default-ignorable code points (the Hangul fillers among them) and the braille blank.
std::string withoutInvisibles(std::string_view s);

} // namespace platform::text
