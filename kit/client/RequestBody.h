#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace tovik {

// Writes an optional member of a request body only when it holds a value: bodies never carry null.
template <class T>
void putIfPresent(nlohmann::ordered_json& body, const char* key, const std::optional<T>& value) {
    if (value)
        body[key] = *value;
}

} // namespace tovik
