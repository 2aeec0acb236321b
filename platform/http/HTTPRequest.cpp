/*
 * HTTPHeaders keeps its fields in a vector, matching names without regard to case; value() returns
 * the first match.
 */
#include "platform/http/HTTPRequest.h"

#include <algorithm>
#include <strings.h>

namespace platform {
namespace {

// Lengths are compared first, so strncasecmp never reads past either view.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    // Removing every match first, duplicates from append() included, leaves one field of that
    // name, now last in order.
    remove(name);
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    auto it =
        std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return sameName(f.first, name); });
    if (it == fields_.end())
        return std::nullopt;
    return it->second;
}

} // namespace platform
