/*
 * Serves one account's change feed as GET /api/vault/changes, building the page under the store's
 * read.
 */
#include "devservice/ChangeFeed.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"

#include <algorithm>

namespace pandrel::devservice {

void Routes::changes(Router& router, Service& service) {
    router.get("/api/vault/changes", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        // A limit outside 1 to 2^30 is refused with 400, one above 500 is cut to 500, and no limit
        // means 500.
        const auto limit =
            std::min(call.number("limit", ChangeFeed::largestPage, 1, 1 << 30), ChangeFeed::largestPage);
        const auto cursor = call.query("cursor");
        Router::reply(response, 200, service.store().read([&](const State& state) {
            return ChangeFeed::page(state, account, cursor, limit);
        }));
    });
}

} // namespace pandrel::devservice
