#include "platform/text/UTF8.h"

#include <unicode/unistr.h>

namespace platform::text {

std::string decodeUTF8(std::string_view bytes) {
    // ICU's conversion substitutes U+FFFD for every maximal ill-formed subpart.
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace platform::text
