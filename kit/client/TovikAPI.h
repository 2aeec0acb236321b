#pragma once

#include "kit/client/APIError.h"
#include "platform/http/HTTPSession.h"
#include "platform/json/JSONDecoder.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// The client of the service's REST interface: a small immutable value built right before each
// operation from the configured server and the stored session, used once and dropped.
class TovikAPI {
public:
    using Query = std::map<std::string, std::string>; // sent in ascending order of names

    // The reply of endpoints whose body is not read.
    struct Empty {
        static Empty decode(const platform::JSONReader&) { return {}; }
        friend bool operator==(const Empty&, const Empty&) = default;
    };

    TovikAPI(platform::URL server, std::optional<std::string> token,
             platform::HTTPSession& session = platform::HTTPSession::shared())
        : server_(std::move(server)), token_(std::move(token)), session_(&session) {}

    // A client for the configured server and the stored session's token.
    static TovikAPI configured();

    const platform::URL& server() const { return server_; }
    const std::optional<std::string>& token() const { return token_; }

    // A request for `path` under the server: the query in ascending order of names, "User-Agent",
    // "Accept" and the bearer token. `path` is relative and already encoded: put every value into
    // it through segment() so that it stays one segment.
    platform::HTTPRequest request(std::string_view method, std::string_view path,
                                  const Query& query = {}) const;
    static std::string segment(std::string_view value) { return platform::URL::pathSegment(value); }

    // The request-and-decode routine every endpoint goes through (see TovikAPI.cpp).
    template <class Reply>
    Reply send(std::string_view method, std::string_view path, const Query& query = {},
               const std::optional<nlohmann::ordered_json>& body = std::nullopt) const;

    // The decoder of every reply: default rules, dates by the internet date-time rule.
    static const platform::JSONDecoder& decoder();
    // The same date rule on one string; nullopt when neither form parses.
    static std::optional<platform::Date> parseDate(std::string_view text);

    platform::HTTPSession& session() const { return *session_; }

private:
    // Sends the request and maps the status; the reply body on 2xx, else throws APIError.
    std::string perform(std::string_view method, std::string_view path, const Query& query,
                        const std::optional<nlohmann::ordered_json>& body) const;

    platform::URL server_;
    std::optional<std::string> token_;
    platform::HTTPSession* session_;
};

template <class T>
inline constexpr bool isOptionalEmpty = std::is_same_v<T, std::optional<TovikAPI::Empty>>;

template <class Reply>
Reply TovikAPI::send(std::string_view method, std::string_view path, const Query& query,
                     const std::optional<nlohmann::ordered_json>& body) const {
    std::string bytes = perform(method, path, query, body);
    if constexpr (std::is_same_v<Reply, Empty>) {
        return Empty{};
    } else if constexpr (isOptionalEmpty<Reply>) {
        if (bytes.empty())
            return Empty{};
        return decoder().decode<Reply>(bytes);
    } else {
        return decoder().decode<Reply>(bytes);
    }
}

} // namespace tovik
