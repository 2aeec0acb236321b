#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tovik {

// A request body: one JSON value written as compact text, an object's members in the order they
// were added. Made where an endpoint builds its body, so that text that is not UTF-8 fails with the
// JSON library's own error before anything is sent.
struct JSONBody {
    // Implicit: endpoints pass the value they built.
    JSONBody(const nlohmann::ordered_json& value);
    // An object of strings, keys in ascending order.
    JSONBody(const std::map<std::string, std::string>& fields);

    std::string text;
};

} // namespace tovik
