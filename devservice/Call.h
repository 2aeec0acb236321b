#pragma once

#include "devservice/Fields.h"

#include <httplib.h>
#include <optional>
#include <string>

namespace pandrel::devservice {

// One request as a route sees it: the pieces of its path, its query, its JSON body, its token.
class Call {
public:
    Call(const httplib::Request& request, std::string body);

    const httplib::Request& request() const { return request_; }
    const std::string& body() const { return body_; }

    std::string param(std::size_t index) const; // the index-th group of the route's pattern
    std::optional<std::string> query(const std::string& name) const;
    // A decimal query value within [low, high]; fallback when the query does not name it.
    std::int64_t number(const std::string& name, std::int64_t fallback, std::int64_t low,
                        std::int64_t high) const;
    Fields json() const;
    std::optional<std::string> bearer() const;

private:
    const httplib::Request& request_;
    std::string body_;
};

} // namespace pandrel::devservice
