#include "fileproviderd/ItemNames.h"

#include <algorithm>
#include <climits>

namespace platform::fileproviderd {
namespace {

constexpr std::string_view fullwidthStop = "\xEF\xBC\x8E"; // U+FF0E
constexpr std::string_view divisionSlash = "\xE2\x88\x95"; // U+2215
constexpr std::string_view replacement = "\xEF\xBF\xBD";   // U+FFFD

// Whether a cut before text[at] would split a UTF-8 character. Bytes that are no UTF-8 are cut
// anywhere: a character has at most three continuation bytes.
bool splits(std::string_view text, std::size_t at, int stepped) {
    return at > 0 && at < text.size() && stepped < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// `text` in at most `room` bytes: when longer, its middle is left out, cut at character
// boundaries, so that both its start and its end stay.
std::string leaveOutMiddle(std::string_view text, std::size_t room) {
    if (text.size() <= room)
        return std::string(text);
    std::size_t head = (room + 1) / 2;
    for (int stepped = 0; splits(text, head, stepped); ++stepped)
        --head;
    std::size_t tail = text.size() - (room - head);
    for (int stepped = 0; splits(text, tail, stepped); ++stepped)
        ++tail;
    return std::string(text.substr(0, head)) + std::string(text.substr(tail));
}

// The name with `insert` before its extension, in at most NAME_MAX bytes: a name too long loses the
// middle of its stem, so that the stem's start and end stay, and so does its extension, which tells
// programs what the file is. A name whose extension leaves no room for a stem is shortened whole.
std::string fit(std::string_view name, std::string_view insert) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        dot = name.size();
    const auto extension = name.substr(dot);
    if (extension.size() + insert.size() < NAME_MAX) {
        auto stem = leaveOutMiddle(name.substr(0, dot), NAME_MAX - insert.size() - extension.size());
        if (!stem.empty())
            return stem + std::string(insert) + std::string(extension);
    }
    return leaveOutMiddle(name, NAME_MAX - insert.size()) + std::string(insert);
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

bool ItemNames::hasControlCharacter(std::string_view name) {
    return std::ranges::any_of(name,
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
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
    return fit(safe, "");
}

std::string ItemNames::numbered(std::string_view name, int n) {
    return fit(name, " (" + std::to_string(n) + ")");
}

} // namespace platform::fileproviderd
