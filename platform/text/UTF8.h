#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Bytes read as UTF-8 text: each ill-formed sequence (its maximal part that could begin a valid
// one) becomes U+FFFD, as the platform decodes bytes of unknown origin. Valid text comes back
// unchanged.
std::string decodeUTF8(std::string_view bytes);
// Whether the bytes are well-formed UTF-8 (no encoded surrogate, no overlong form): text that
// decodeUTF8() gives back unchanged.
bool isUTF8(std::string_view bytes);

} // namespace platform::text
