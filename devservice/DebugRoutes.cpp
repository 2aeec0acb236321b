#include "devservice/ChangeFeed.h"
#include "devservice/HttpError.h"
#include "devservice/Random.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/Vault.h"

#include <fstream>

namespace pandrel::devservice {

// Routes for tests and benchmarks, which no client uses.
void Routes::debug(Router& router, Service& service) {
    // Forgets the feed's history, so that every cursor handed out so far expires.
    router.post("/debug/compact", [&service](const Call&, httplib::Response& response) {
        const auto through = service.store().change([](State& state) {
            ChangeFeed::compact(state);
            return state.compactedThrough;
        });
        service.log().line("change feed compacted");
        Router::reply(response, 200, {{"compacted_through", through}});
    });

    // Fills a folder of the caller's vault with small text files in one change, far faster than
    // uploads would.
    router.post("/debug/seed", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const Fields body = call.json();
        const auto folder = body.optionalText("folder_id");
        const std::int64_t count = body.integer("files");
        if (count < 0 || count > 100'000)
            throw HttpError::badRequest("\"files\" must be a number from 0 to 100000");
        const std::string contents = "seeded\n";
        service.store().change([&](State& state) {
            Vault vault(state, account);
            vault.requireFolder(folder);
            for (std::int64_t i = 0; i < count; ++i) {
                const std::string id = Random::hex(16);
                std::ofstream(service.store().vaultFile(id), std::ios::binary) << contents;
                vault.addFile(id, folder, "seeded " + id + ".txt", "text/plain",
                              static_cast<std::int64_t>(contents.size()));
            }
        });
        Router::reply(response, 200, {{"files", count}});
    });
}

} // namespace pandrel::devservice
