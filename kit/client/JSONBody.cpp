/*
 * Turns a JSON value, or a map of strings as a JSON object, into the body's text.
 */
#include "kit/client/JSONBody.h"

#include <nlohmann/json.hpp>

namespace tovik {

JSONBody::JSONBody(const nlohmann::ordered_json& value) : text(value.dump()) {}

JSONBody::JSONBody(const std::map<std::string, std::string>& fields)
    : JSONBody(nlohmann::ordered_json(fields)) {}

} // namespace tovik
