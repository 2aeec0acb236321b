#include "fileproviderd/ItemNames.h"

#include <climits>

namespace platform::fileproviderd {
namespace {

constexpr std::string_view fullwidthStop = "\xEF\xBC\x8E"; // U+FF0E
constexpr std::string_view divisionSlash = "\xE2\x88\x95"; // U+2215
constexpr std::string_view replacement = "\xEF\xBF\xBD";   // U+FFFD

// The longest prefix of `name` of at most `limit` bytes that ends at a character boundary.
std::string_view cut(std::string_view name, std::size_t limit) {
    if (name.size() <= limit)
        return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

bool ItemNames::isTemporary(std::string_view name) {
    return name.starts_with(".goutputstream-") || (name.starts_with(".~lock.") && name.ends_with("#")) ||
           name.ends_with(".swp") || name.ends_with("~") || name.starts_with(".#") ||
           name.starts_with(".Trash-");
}

bool ItemNames::isExcluded(std::string_view name) {
    return name == ".DS_Store" || name.starts_with("._") || name == "Icon\r" || name == ".localized";
}

std::string ItemNames::safe(std::string_view name) {
    if (name.empty())
        return "(unnamed)";
    if (name == "." || name == "..") {
        std::string dots;
        for (std::size_t i = 0; i < name.size(); ++i)
            dots += fullwidthStop;
        return dots;
    }
    std::string safe;
    safe.reserve(name.size());
    for (char c : name) {
        if (c == '/')
            safe += divisionSlash;
        else if (c == '\0')
            safe += replacement;
        else
            safe += c;
    }
    return std::string(cut(safe, NAME_MAX));
}

std::string ItemNames::numbered(std::string_view name, int n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot + suffix.size() >= NAME_MAX)
        dot = name.size();
    auto stem = cut(name.substr(0, dot), NAME_MAX - suffix.size() - (name.size() - dot));
    return std::string(stem) + suffix + std::string(name.substr(dot));
}

} // namespace platform::fileproviderd
