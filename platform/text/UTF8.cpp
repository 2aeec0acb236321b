/*
 * Decodes bytes by a round trip through ICU's UTF-16 strings and checks well-formedness by walking
 * the bytes with ICU's U8_NEXT macro.
 */
#include "platform/text/UTF8.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform::text {

std::string decodeUTF8(std::string_view bytes) {
    // ICU's conversion substitutes U+FFFD for every maximal ill-formed subpart.
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool isUTF8(std::string_view bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    // Indices are int32_t, so text longer than that range cannot be walked and counts as not
    // UTF-8.
    if (static_cast<std::size_t>(length) != bytes.size())
        return false;
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        // U8_NEXT moves `at` past one sequence and sets c negative when that sequence is
        // ill-formed.
        U8_NEXT(bytes.data(), at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace platform::text
