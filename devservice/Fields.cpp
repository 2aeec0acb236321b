/*
 * Reads typed members from a parsed JSON object and turns every mismatch into a 400 that names the
 * member by its path. Nested objects from objects() carry their path as a prefix ending in a dot,
 * so an error deep in a list reads like "items[2].name".
 */
#include "devservice/Fields.h"

#include "devservice/HttpError.h"

#include <limits>

namespace pandrel::devservice {

using nlohmann::json;

Fields::Fields(json object, std::string path) : object_(std::move(object)), path_(std::move(path)) {
    if (!object_.is_object())
        throw HttpError::badRequest(
            (path_.empty() ? std::string("the body") : "\"" + path_.substr(0, path_.size() - 1) + "\"") +
            " must be a JSON object");
}

Fields Fields::parse(const std::string& body) {
    // Parsing without exceptions turns bad JSON into a discarded value instead of a throw.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        throw HttpError::badRequest("the body is not valid JSON");
    return Fields(std::move(parsed));
}

const json& Fields::member(const std::string& key) const {
    // A missing member reads as this shared null, so every reader treats a missing member and an
    // explicit null alike.
    static const json null;
    auto found = object_.find(key);
    return found == object_.end() ? null : *found;
}

void Fields::wrong(const std::string& key, const char* what) const {
    throw HttpError::badRequest("\"" + path_ + key + "\" must be " + what);
}

std::string Fields::text(const std::string& key) const {
    const json& value = member(key);
    if (!value.is_string())
        wrong(key, "a string");
    return value.get<std::string>();
}

std::optional<std::string> Fields::optionalText(const std::string& key) const {
    // Only missing or null gives absent; a number or any other non-string still gets 400 through
    // text.
    if (member(key).is_null())
        return std::nullopt;
    return text(key);
}

std::int64_t Fields::integer(const std::string& key) const {
    const json& value = member(key);
    // This refuses floats such as 1.5, and unsigned values above the int64 maximum, which would
    // wrap when read as signed.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()))
        wrong(key, "an integer");
    return value.get<std::int64_t>();
}

std::vector<std::string> Fields::texts(const std::string& key) const {
    const json& value = member(key);
    if (!value.is_array())
        wrong(key, "a list of strings");
    std::vector<std::string> result;
    for (const json& element : value) {
        if (!element.is_string())
            wrong(key, "a list of strings");
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::vector<Fields> Fields::objects(const std::string& key) const {
    const json& value = member(key);
    if (!value.is_array())
        wrong(key, "a list of objects");
    std::vector<Fields> result;
    for (std::size_t i = 0; i < value.size(); ++i)
        result.emplace_back(value[i], path_ + key + "[" + std::to_string(i) + "].");
    return result;
}

} // namespace pandrel::devservice
