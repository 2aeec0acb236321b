/*
 * Converts UTF-8 to ICU's UTF-16 UnicodeString, works on it, and converts the result back to
 * UTF-8. Pure ASCII takes shortcuts that skip ICU where the answer cannot differ. The grapheme
 * functions share boundaries(), whose vector of UTF-16 offsets maps a grapheme count onto a
 * substring.
 */
#include "platform/text/Text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <vector>

namespace platform::text {
namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Offsets (in UTF-16 units) of every grapheme boundary, 0 and the end included.
std::vector<int32_t> boundaries(const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Starting at 0 gives count + 1 entries, so entry k is where grapheme k begins.
    std::vector<int32_t> out{0};
    // Without a break iterator, the whole text counts as one grapheme: {0, length}.
    if (U_FAILURE(status)) {
        out.push_back(u.length());
        return out;
    }
    it->setText(u);
    it->first();
    // Each next() after first() gives the following boundary, the end of the text included.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        out.push_back(b);
    return out;
}

// `instance` is an ICU getter such as getNFCInstance; on any failure the input comes back
// unchanged.
std::string normalized(std::string_view s, const icu::Normalizer2* (*instance)(UErrorCode&)) {
    if (isAscii(s))
        return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = instance(status);
    if (U_FAILURE(status))
        return std::string(s);
    icu::UnicodeString out = n->normalize(unicode(s), status);
    return U_FAILURE(status) ? std::string(s) : utf8(out);
}

} // namespace

std::string nfc(std::string_view s) {
    return normalized(s, icu::Normalizer2::getNFCInstance);
}

std::string nfkc(std::string_view s) {
    return normalized(s, icu::Normalizer2::getNFKCInstance);
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // NFC leaves ASCII unchanged, so two ASCII strings with different bytes can never be
    // equivalent.
    if (isAscii(a) && isAscii(b))
        return false;
    return nfc(a) == nfc(b);
}

std::size_t hash(std::string_view s) {
    // Hashing the NFC form gives canonically equivalent strings the same hash.
    return std::hash<std::string>()(nfc(s));
}

std::size_t graphemeCount(std::string_view s) {
    // CR LF is a single grapheme, so "a\r\nb" counts 3 rather than 4; any other ASCII byte is one
    // grapheme.
    if (isAscii(s) && s.find("\r\n") == std::string_view::npos)
        return s.size();
    return boundaries(unicode(s)).size() - 1;
}

std::string firstGraphemes(std::string_view s, std::size_t n) {
    auto u = unicode(s);
    auto b = boundaries(u);
    // n is clamped to the count. For "e" + U+0301 + "x" and n = 1, b = {0, 2, 3}, k = 1, and [0,
    // 2) keeps the accent with its letter.
    std::size_t k = std::min(n, b.size() - 1);
    return utf8(u.tempSubStringBetween(0, b[k]));
}

std::string lastGraphemes(std::string_view s, std::size_t n) {
    auto u = unicode(s);
    auto b = boundaries(u);
    std::size_t count = b.size() - 1;
    // An n at or above the count gives start 0, so the whole text.
    std::size_t start = count > n ? count - n : 0;
    return utf8(u.tempSubStringBetween(b[start], u.length()));
}

std::string dropLastGraphemes(std::string_view s, std::size_t n) {
    auto u = unicode(s);
    auto b = boundaries(u);
    std::size_t count = b.size() - 1;
    // An n at or above the count gives end 0, so an empty string.
    std::size_t end = count > n ? count - n : 0;
    return utf8(u.tempSubStringBetween(0, b[end]));
}

std::string uppercase(std::string_view s) {
    auto u = unicode(s);
    // The root locale applies no language-specific mappings.
    u.toUpper(icu::Locale::getRoot());
    return utf8(u);
}

std::string capitalized(std::string_view s) {
    auto u = unicode(s);
    icu::UnicodeString out;
    int32_t i = 0;
    while (i < u.length()) {
        // A run of separators is copied as it is; a word is title-cased as one piece, so that marks
        // inside it ("o'neil", "pro-team") start no word of their own.
        bool separator = u_isWhitespace(u.char32At(i));
        int32_t end = i;
        // Advances one code point at a time until the white-space state changes; bool() makes both
        // sides of the comparison the same type.
        while (end < u.length() && bool(u_isWhitespace(u.char32At(end))) == separator)
            end = u.moveIndex32(end, 1);
        icu::UnicodeString piece(u, i, end - i);
        if (!separator)
            piece.toTitle(nullptr, icu::Locale::getRoot(),
                          U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        out += piece;
        i = end;
    }
    return utf8(out);
}

std::string trimSpacesAndTabs(std::string_view s) {
    auto u = unicode(s);
    // Line breaks are control characters, not Zs, so they stay.
    auto blank = [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; };
    int32_t start = 0;
    int32_t end = u.length();
    while (start < end && blank(u.char32At(start)))
        start = u.moveIndex32(start, 1);
    while (end > start) {
        // Steps back one whole code point, a surrogate pair included.
        int32_t prev = u.moveIndex32(end, -1);
        if (!blank(u.char32At(prev)))
            break;
        end = prev;
    }
    return utf8(u.tempSubStringBetween(start, end));
}

bool isBidiControl(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL);
}

bool hasBidiControls(std::string_view s) {
    // Every bidirectional control lies above U+0600, so ASCII text holds none.
    if (isAscii(s))
        return false;
    auto u = unicode(s);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (isBidiControl(static_cast<char32_t>(u.char32At(i))))
            return true;
    return false;
}

std::string withoutInvisibles(std::string_view s) {
    // The braille blank is a symbol, not white space, so the other tests miss it.
    constexpr UChar32 brailleBlank = 0x2800;
    auto invisible = [](UChar32 c) {
        // The Unicode White_Space property covers line breaks as well as spaces.
        return u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR ||
               u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == brailleBlank;
    };
    auto u = unicode(s);
    icu::UnicodeString shown;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (UChar32 c = u.char32At(i); !invisible(c))
            shown.append(c);
    return utf8(shown);
}

} // namespace platform::text
