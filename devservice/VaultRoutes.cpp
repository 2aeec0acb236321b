/*
 * Registers the HTTP routes that list, create, rename, move, delete and share vault folders and
 * files, read single items and issue download URLs. Each handler authorizes the caller, then reads
 * through VaultQuery inside store().read, or edits through Vault inside store().change. The
 * resulting Node is turned into JSON by a Wire function. Folder and file routes share their move
 * and delete handlers through itemRoutes, which takes the kind and the body key that names the new
 * parent.
 */
#include "devservice/HttpError.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/Vault.h"
#include "devservice/Wire.h"

namespace pandrel::devservice {
namespace {

// form is a Wire serializer. Items keep the order the query returned, and an empty input gives []
// rather than null.
nlohmann::json listed(const std::vector<const Node*>& nodes, nlohmann::json (*form)(const Node&)) {
    nlohmann::json list = nlohmann::json::array();
    for (const Node* node : nodes)
        list.push_back(form(*node));
    return list;
}

// What the clients see of a file beyond its bytes: the kind of media, for the kinds the service knows.
nlohmann::json mediaInfo(const std::string& type) {
    // rfind at position 0 matches only a prefix, so "image/png" gives {"kind":"image"}, while a
    // bare "image" with no slash matches nothing.
    for (const char* kind : {"image", "video", "audio"})
        if (type.rfind(std::string(kind) + "/", 0) == 0)
            return {{"kind", kind}};
    if (type == "application/pdf")
        return {{"kind", "document"}};
    // Any other type, such as "text/plain", gives JSON null.
    return nullptr;
}

nlohmann::json shareReply(const Node& folder) {
    return {
        {"exists", !folder.shareSlug.empty()},
        {"link_slug", folder.shareSlug.empty() ? nlohmann::json(nullptr) : nlohmann::json(folder.shareSlug)}};
}

// Runs one change of the caller's vault and answers the item in the form given.
template <class Change>
void changeVault(Service& service, const Call& call, httplib::Response& response,
                 nlohmann::json (*form)(const Node&), Change change) {
    const std::string account = service.authorize(call);
    Router::reply(response, 200, service.store().change([&](State& state) {
        Vault vault(state, account);
        // form runs inside the change, while the returned Node reference still points into the
        // state being changed.
        return form(change(vault));
    }));
}

// Moves or deletes a folder or file; the routes of both kinds differ only in their paths and keys.
void itemRoutes(Router& router, Service& service, const std::string& base, const char* kind,
                const char* parentKey, nlohmann::json (*form)(const Node&)) {
    router.post(base + "/([^/]+)/move",
                [&service, kind, parentKey, form](const Call& call, httplib::Response& response) {
                    // An empty optional here moves the item to the top level.
                    const auto parent = call.json().optionalText(parentKey);
                    changeVault(service, call, response, form, [&](Vault& vault) -> const Node& {
                        return vault.move(call.param(1), kind, parent);
                    });
                });

    router.remove(base + "/([^/]+)", [&service, kind](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        service.store().change([&](State& state) {
            // Only a purge returns ids. Their stored contents are deleted inside the same change,
            // and a trash-only delete deletes no contents.
            for (const std::string& file : Vault(state, account).remove(call.param(1), kind)) {
                // Removal errors, such as a file already missing on disk, are ignored, so the
                // delete still answers 204.
                std::error_code ignored;
                std::filesystem::remove(service.store().vaultFile(file), ignored);
            }
        });
        response.status = 204;
    });
}

void folderRoutes(Router& router, Service& service) {
    router.get("/api/vault/folders", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const auto parent = call.query("parent_id");
        Router::reply(response, 200, service.store().read([&](const State& state) {
            VaultQuery vault(state, account);
            // parent_id=all lists every live folder of the account at any depth. Any other value,
            // or none for the top level, must first be a live folder.
            if (parent == "all")
                return listed(vault.folders(), Wire::folder);
            vault.requireFolder(parent);
            return listed(vault.children(parent, "folder"), Wire::folder);
        }));
    });

    router.post("/api/vault/folders", [&service](const Call& call, httplib::Response& response) {
        const Fields body = call.json();
        const std::string name = body.text("name");
        const auto parent = body.optionalText("parent_id");
        changeVault(service, call, response, Wire::folder,
                    [&](Vault& vault) -> const Node& { return vault.createFolder(name, parent); });
        // changeVault replied 200. Overriding the status afterwards makes creation answer 201 with
        // the same body.
        response.status = 201;
    });

    router.put("/api/vault/folders/([^/]+)", [&service](const Call& call, httplib::Response& response) {
        const std::string name = call.json().text("name");
        changeVault(service, call, response, Wire::folder,
                    [&](Vault& vault) -> const Node& { return vault.rename(call.param(1), "folder", name); });
    });

    itemRoutes(router, service, "/api/vault/folders", "folder", "parent_id", Wire::folder);

    router.get("/api/vault/folders/([^/]+)/share", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            // Reading never makes a link; only the POST below does.
            return shareReply(VaultQuery(state, account).live(call.param(1), "folder"));
        }));
    });

    router.post("/api/vault/folders/([^/]+)/share",
                [&service](const Call& call, httplib::Response& response) {
                    // shareReply is the form here, so the reply is the link state rather than the
                    // folder record.
                    changeVault(service, call, response, shareReply,
                                [&](Vault& vault) -> const Node& { return vault.share(call.param(1)); });
                });
}

void fileRoutes(Router& router, Service& service) {
    router.get("/api/vault/files", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        const auto folder = call.query("folder_id");
        Router::reply(response, 200, service.store().read([&](const State& state) {
            VaultQuery vault(state, account);
            // An absent folder_id lists the files at the top level.
            vault.requireFolder(folder);
            return listed(vault.children(folder, "file"), Wire::file);
        }));
    });

    router.post("/api/vault/files/([^/]+)/rename", [&service](const Call& call, httplib::Response& response) {
        const std::string name = call.json().text("name");
        changeVault(service, call, response, Wire::file,
                    [&](Vault& vault) -> const Node& { return vault.rename(call.param(1), "file", name); });
    });

    itemRoutes(router, service, "/api/vault/files", "file", "folder_id", Wire::file);

    router.post("/api/vault/files/([^/]+)/download", [&service](const Call& call,
                                                                httplib::Response& response) {
        const std::string account = service.authorize(call);
        // The Node is copied out of the read so it stays usable after the read ends. The ticket is
        // then issued outside the store.
        const Node file = service.store().read(
            [&](const State& state) { return VaultQuery(state, account).live(call.param(1), "file"); });
        // The ticket points at the contents stored under the file's id and carries its MIME type.
        const std::string url = service.tickets().issue(service.store().vaultFile(file.id), file.mimeType);
        Router::reply(response, 200, {{"download_url", url}, {"media_info", mediaInfo(file.mimeType)}});
    });

    router.get("/api/vault/items/([^/]+)", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            // any rather than live, so trashed items can be read here; Wire::item reports their
            // trashed flag.
            return Wire::item(VaultQuery(state, account).any(call.param(1)));
        }));
    });
}

} // namespace

void Routes::vault(Router& router, Service& service) {
    folderRoutes(router, service);
    fileRoutes(router, service);
}

} // namespace pandrel::devservice
