#include "kit/client/TovikAPI.h"

#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"

namespace tovik {
namespace {

// The most bytes of one reply, after content decoding: far above any real page, so that a reply
// that never ends (or a small compressed one that expands without end) cannot take the memory.
constexpr std::uint64_t maximumReplySize = 64 << 20;

} // namespace

TovikAPI TovikAPI::configured() {
    auto session = SessionStore::load();
    return TovikAPI(AppConfig::server(), session ? std::optional(session->token) : std::nullopt);
}

platform::HTTPRequest TovikAPI::request(std::string_view method, std::string_view path,
                                        const Query& query) const {
    platform::URL url = server_.appendingPath(path);
    if (!query.empty())
        url = url.withQuery(platform::URL::QueryItems(query.begin(), query.end()));
    platform::HTTPRequest r(url, std::string(method));
    r.timeoutInterval = 60;
    r.setValue(AppConfig::userAgent, "User-Agent");
    r.setValue("application/json", "Accept");
    if (token_)
        r.setValue("Bearer " + *token_, "Authorization");
    return r;
}

std::string TovikAPI::perform(std::string_view method, std::string_view path, const Query& query,
                              const std::optional<JSONBody>& body) const {
    platform::HTTPRequest r = request(method, path, query);
    r.maximumReplySize = maximumReplySize;
    if (body) {
        r.body = body->text;
        r.setValue("application/json", "Content-Type");
    }

    auto result = [&] {
        try {
            return session_->data(r);
        } catch (const platform::TransportError& e) {
            throw APIError::transport(e.what());
        }
    }();

    long status = result.response.statusCode;
    if (status >= 200 && status <= 299)
        return std::move(result.data);
    if (status == 401)
        throw APIError::unauthorized();
    if (status == 410)
        throw APIError::cursorExpired();

    std::string message = "Something went wrong (" + std::to_string(status) + ").";
    try {
        auto map = platform::JSONDecoder().decode<std::map<std::string, std::string>>(result.data);
        if (auto it = map.find("error"); it != map.end())
            message = it->second;
    } catch (const std::exception&) {
        // A body that is not a map of strings gives the fallback text.
    }
    throw APIError::server(status, std::move(message));
}

} // namespace tovik
