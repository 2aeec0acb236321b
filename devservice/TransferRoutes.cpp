/*
 * Handles the account's transfer routes. Each handler authorizes the caller, then reaches the
 * state through the store: read for lookups, change for anything that alters records, so checks
 * and writes share one lock. A transfer is created with its announced files, gets its bytes
 * through the TUS routes, and turns "active" when complete moves its finished uploads into blob
 * files; only active transfers are listed or get download links.
 */
#include "devservice/HttpError.h"
#include "devservice/Random.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/UploadFiles.h"
#include "devservice/Usage.h"
#include "devservice/Wire.h"

#include <algorithm>

namespace pandrel::devservice {
namespace {

// 7 × 86,400 × 1,000 = 604,800,000 ms, seven days.
constexpr Millis transferLifetime = 7LL * 86400 * 1000;

// The account's own transfer (not a folder's link); 404 otherwise.
template <class S>
auto& mine(S& state, const std::string& account, const std::string& id) {
    // Inside change, the non-const find notes the transfer as changed, so it is saved even when
    // the check below refuses; a read's const State notes nothing. Another account's transfer and
    // a folder's link both answer 404.
    auto* transfer = state.transfers.find(id);
    if (!transfer || transfer->accountId != account || !transfer->folderId.empty())
        throw HttpError::notFound("no such transfer");
    return *transfer;
}

// Pages the account's active transfers, newest first, with ties broken by id; vaultLinks picks
// those tied to a folder instead of the account's own. total counts every match: for 25 matches,
// offset 20 and limit 20 give the last 5 and total 25.
nlohmann::json list(const State& state, const std::string& account, bool vaultLinks, std::int64_t limit,
                    std::int64_t offset) {
    std::vector<const Transfer*> found;
    for (const auto& [id, transfer] : state.transfers)
        if (transfer.accountId == account && transfer.status == "active" &&
            transfer.folderId.empty() != vaultLinks)
            found.push_back(&transfer);
    std::sort(found.begin(), found.end(), [](const Transfer* a, const Transfer* b) {
        return std::tie(a->createdAt, a->id) > std::tie(b->createdAt, b->id);
    });
    nlohmann::json transfers = nlohmann::json::array();
    const Millis now = Clock::now();
    for (auto i = static_cast<std::size_t>(offset);
         i < found.size() && transfers.size() < static_cast<std::size_t>(limit); ++i)
        transfers.push_back(Wire::transfer(*found[i], now));
    return {{"transfers", transfers}, {"total", found.size()}};
}

// A second call changes nothing: an active transfer only gets its status and slug back. Otherwise
// every upload must be finished before any bytes move; each then goes to the transfer's blob file
// and its upload record is dropped, and the transfer gets a 12-character slug and an expiry seven
// days from now, not from creation.
nlohmann::json complete(State& state, const Store& store, Transfer& transfer) {
    if (transfer.status != "active") {
        UploadFiles::requireFinished(state, transfer.files);
        for (const UploadFile& file : transfer.files)
            UploadFiles::keep(state, store, file, store.transferFile(transfer.id, file.fileId));
        transfer.status = "active";
        transfer.linkSlug = Random::slug(12);
        transfer.expiresAt = Clock::now() + transferLifetime;
    }
    return {{"status", transfer.status}, {"link_slug", transfer.linkSlug}};
}

// Every call issues fresh one-hour tickets; until the transfer is active the URL is empty and
// "missing" is true.
nlohmann::json fileList(const Transfer& transfer, Service& service) {
    nlohmann::json entries = nlohmann::json::array();
    for (const UploadFile& file : transfer.files) {
        const bool stored = transfer.status == "active";
        const std::string url =
            stored
                ? service.tickets().issue(service.store().transferFile(transfer.id, file.fileId), file.type)
                : "";
        entries.push_back({{"id", file.fileId},
                           {"name", file.name},
                           {"size", file.size},
                           {"mime_type", file.type},
                           {"download_url", url},
                           {"missing", !stored}});
    }
    return {{"files", entries}};
}

} // namespace

void Routes::transfers(Router& router, Service& service) {
    router.post("/api/transfers", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const Fields body = call.json();
        // Ids and token are drawn before the lock; only the check and the put need it.
        Transfer transfer{.id = Random::hex(16), .accountId = account, .uploadToken = Random::hex(32)};
        transfer.files = UploadFiles::announced(body);
        transfer.title = body.optionalText("title");
        transfer.message = body.optionalText("message");
        transfer.password = body.optionalText("password");
        transfer.createdAt = Clock::now();
        transfer.expiresAt = transfer.createdAt + transferLifetime;
        service.store().change([&](State& state) {
            // A quota refusal throws before the put, so nothing is stored.
            Usage::of(state, account).check(service.options().quota, UploadFiles::total(transfer.files));
            state.transfers.put(transfer);
        });
        Router::reply(response, 201,
                      Wire::createdUpload("transfer_id", transfer.id, transfer.uploadToken, transfer.files));
    });

    router.get("/api/transfers", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const auto limit = call.number("limit", 20, 1, 100), offset = call.number("offset", 0, 0, 1 << 30);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            return list(state, account, false, limit, offset);
        }));
    });

    router.get("/api/transfers/vault-links", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const auto limit = call.number("limit", 20, 1, 100);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            // Folder links take no offset and always start at the newest.
            return list(state, account, true, limit, 0);
        }));
    });

    router.get(
        "/api/transfers/mine/([^/]+)/files", [&service](const Call& call, httplib::Response& response) {
            const std::string account = service.authorize(call);
            // The transfer is copied out, so the tickets are issued after the store's lock is
            // released.
            const Transfer transfer =
                service.store().read([&](const State& state) { return mine(state, account, call.param(1)); });
            Router::reply(response, 200, fileList(transfer, service));
        });

    router.post("/api/transfers/([^/]+)/complete", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        Router::reply(response, 200, service.store().change([&](State& state) {
            // The ownership check and the completion run in one change, under one lock.
            return complete(state, service.store(), mine(state, account, call.param(1)));
        }));
    });

    router.post("/api/transfers/([^/]+)/send-email",
                [&service](const Call& call, httplib::Response& response) {
                    const std::string account = service.authorize(call);
                    const Fields body = call.json();
                    const auto recipients = body.texts("recipients");
                    body.optionalText("message");
                    if (recipients.empty())
                        throw HttpError::badRequest("name at least one recipient");
                    std::string to;
                    for (const std::string& recipient : recipients) {
                        // An address only needs an '@'; the accepted ones are joined with ", " for
                        // the log.
                        if (recipient.find('@') == std::string::npos)
                            throw HttpError::badRequest("\"" + recipient + "\" is not an e-mail address");
                        to += (to.empty() ? "" : ", ") + recipient;
                    }
                    service.store().read([&](const State& state) {
                        if (mine(state, account, call.param(1)).status != "active")
                            throw HttpError::badRequest("the transfer is not complete");
                    });
                    // No mail is sent; the call only writes this log line.
                    service.log().line("mail for transfer " + call.param(1) + " to " + to);
                    Router::reply(response, 200, nlohmann::json::object());
                });

    router.remove("/api/transfers/([^/]+)", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        service.store().change([&](State& state) {
            const Transfer& transfer = mine(state, account, call.param(1));
            // Open uploads go first; then the blob files of a completed transfer are removed,
            // errors ignored, since one never completed has none.
            UploadFiles::discard(state, service.store(), transfer.files);
            for (const UploadFile& file : transfer.files) {
                std::error_code ignored;
                std::filesystem::remove(service.store().transferFile(transfer.id, file.fileId), ignored);
            }
            // Erase comes last, as it destroys the record that transfer refers to.
            state.transfers.erase(call.param(1));
        });
        response.status = 204;
    });
}

} // namespace pandrel::devservice
