/*
 * Parses the TUS Upload-Metadata header into a map from key to decoded value, with its own strict
 * Base64 decoder; a malformed or repeated key or bad Base64 raises HttpError 400.
 */
#include "devservice/TusMetadata.h"

#include "devservice/HttpError.h"

#include <string_view>

namespace pandrel::devservice {
namespace {

// Maps a Base64 character to its 6-bit value, or -1 for anything outside the standard alphabet,
// '=' included.
int sextet(char c) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string TusMetadata::decodeBase64(const std::string& text) {
    const HttpError bad = HttpError::badRequest("Upload-Metadata holds a value that is not Base64");
    if (text.size() % 4 != 0)
        throw bad;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may hold padding, one or two '=' at its end; a '=' anywhere else
        // reaches sextet and is refused. Example: "aGk=" has padding 1, its sextets 26, 6, 36 and
        // 0 give 0x68 0x69, and the 2 bytes "hi" are kept.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const int value = j >= 4 - static_cast<std::size_t>(padding) ? 0 : sextet(text[i + j]);
            if (value < 0)
                throw bad;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        const char decoded[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8 & 0xff),
                                 static_cast<char>(group & 0xff)};
        bytes.append(decoded, static_cast<std::size_t>(3 - padding));
    }
    return bytes;
}

std::map<std::string, std::string> TusMetadata::parse(const std::string& header) {
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (start < header.size()) {
        const auto comma = header.find(',', start);
        std::string pair =
            header.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Blanks before a pair are dropped; a key with no blank after it maps to an empty value.
        pair.erase(0, pair.find_first_not_of(' '));
        start = comma == std::string::npos ? header.size() : comma + 1;
        const auto blank = pair.find(' ');
        const std::string key = pair.substr(0, blank);
        if (key.empty() || key.find_first_of(" ,") != std::string::npos || pairs.contains(key))
            throw HttpError::badRequest("Upload-Metadata is not a list of distinct keys and values");
        pairs[key] = blank == std::string::npos ? "" : decodeBase64(pair.substr(blank + 1));
    }
    return pairs;
}

} // namespace pandrel::devservice
