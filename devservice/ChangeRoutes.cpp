#include "devservice/ChangeFeed.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"

#include <algorithm>

namespace pandrel::devservice {

void Routes::changes(Router& router, Service& service) {
    router.get("/api/vault/changes", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const auto limit =
            std::min(call.number("limit", ChangeFeed::largestPage, 1, 1 << 30), ChangeFeed::largestPage);
        const auto cursor = call.query("cursor");
        Router::reply(response, 200, service.store().read([&](const State& state) {
            return ChangeFeed::page(state, account, cursor, limit);
        }));
    });

    // For tests: forget the feed's history, so that every cursor handed out so far expires.
    router.post("/debug/compact", [&service](const Call&, httplib::Response& response) {
        const auto through = service.store().change([](State& state) {
            ChangeFeed::compact(state);
            return state.compactedThrough;
        });
        service.log().line("change feed compacted");
        Router::reply(response, 200, {{"compacted_through", through}});
    });
}

} // namespace pandrel::devservice
