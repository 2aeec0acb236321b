/*
 * Wraps one httplib request and its already-read body for a route: path groups come from the
 * route's regex match, query values and the token from the request, and json() parses the body
 * anew on each call.
 */
#include "devservice/Call.h"

#include "devservice/HttpError.h"

#include <charconv>

namespace pandrel::devservice {

Call::Call(const httplib::Request& request, std::string body) : request_(request), body_(std::move(body)) {}

std::string Call::param(std::size_t index) const {
    // Group 0 is the whole matched path, so a route's own groups start at 1.
    return request_.matches[static_cast<int>(index)].str();
}

std::optional<std::string> Call::query(const std::string& name) const {
    if (!request_.has_param(name.c_str()))
        return std::nullopt;
    return request_.get_param_value(name.c_str());
}

std::int64_t Call::number(const std::string& name, std::int64_t fallback, std::int64_t low,
                          std::int64_t high) const {
    const auto text = query(name);
    if (!text)
        return fallback;
    std::int64_t value = 0;
    // from_chars takes a leading minus but no plus, spaces or trailing text, and reports overflow
    // as an error; "12abc", "+5" or 0 with low 1 all give 400.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < low || value > high)
        throw HttpError::badRequest("\"" + name + "\" must be a number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return value;
}

Fields Call::json() const {
    return Fields::parse(body_);
}

std::optional<std::string> Call::bearer() const {
    const std::string header = request_.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    // The scheme must match exactly, case and single space included; "bearer x" or no header gives
    // no token, and "Bearer " alone gives an empty one.
    if (header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    return header.substr(scheme.size());
}

} // namespace pandrel::devservice
