/*
 * Vault endpoints for folders, files, changes, downloads and shares, each one send() whose path
 * puts ids through segment() so they stay single segments. folders() filters what the service
 * returns, and folderTree() builds a FolderTree from the full list. folderShareLink() reads a
 * share and creates one when needed. An absent parent or folder becomes a missing query item or
 * body member, which means the top level.
 */
#include "kit/client/RequestBody.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/AppConfig.h"
#include "kit/model/ChangePage.h"
#include "kit/model/DownloadLink.h"
#include "kit/model/FileDetails.h"
#include "kit/model/Transfer.h"
#include "kit/model/VaultFile.h"
#include "kit/model/VaultItem.h"

namespace tovik {
namespace {

std::string folderPath(const std::string& id) {
    return "api/vault/folders/" + TovikAPI::segment(id);
}
std::string filePath(const std::string& id) {
    return "api/vault/files/" + TovikAPI::segment(id);
}

// The body of a move: the target's id under `key`, or {} for the vault's top level.
struct MoveBody {
    const char* key;
    const std::optional<std::string>& target;
    nlohmann::ordered_json toJSON() const {
        // Starts as an empty object so that a top-level move sends {} rather than null.
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        putIfPresent(body, key, target);
        return body;
    }
};

} // namespace

TovikAPI::Share TovikAPI::Share::decode(const platform::JSONReader& r) {
    // Both members are optional, so a reply missing either still decodes.
    return {r.optional<bool>("exists"), r.optional<std::string>("link_slug")};
}

std::vector<Folder> TovikAPI::folders(const std::optional<std::string>& parent) const {
    Query query;
    if (parent)
        query["parent_id"] = *parent;
    // With no parent the query is empty, and the filter below keeps only folders without a
    // parentId, the top level.
    auto folders = send<std::vector<Folder>>("GET", "api/vault/folders", query);
    // The service may answer with more than was asked for: keep the children of `parent` only.
    std::erase_if(folders, [&](const Folder& f) { return f.parentId != parent; });
    return folders;
}

std::vector<Folder> TovikAPI::allFolders() const {
    // "all" asks for every folder of the vault; nothing is filtered afterwards.
    return send<std::vector<Folder>>("GET", "api/vault/folders", {{"parent_id", "all"}});
}

TovikAPI::FolderListing TovikAPI::folderTree() const {
    auto folders = allFolders();
    FolderTree::Parents parents; // the tree keeps the first parent of an id listed twice
    parents.reserve(folders.size());
    // One (id, parent) pair per folder, in the order the service sent them.
    for (const auto& f : folders)
        parents.emplace_back(f.id, f.parentId);
    return {std::move(folders), FolderTree(parents)};
}

std::vector<VaultFile> TovikAPI::files(const std::optional<std::string>& folder) const {
    Query query;
    if (folder)
        query["folder_id"] = *folder;
    return send<std::vector<VaultFile>>("GET", "api/vault/files", query);
}

VaultItem TovikAPI::item(const std::string& id) const {
    return send<VaultItem>("GET", "api/vault/items/" + segment(id));
}

ChangePage TovikAPI::changes(const std::optional<std::string>& cursor, std::int64_t limit) const {
    Query query{{"limit", std::to_string(limit)}};
    if (cursor)
        query["cursor"] = *cursor; // an empty cursor is sent too
    return send<ChangePage>("GET", "api/vault/changes", query);
}

platform::URL TovikAPI::downloadLink(const std::string& fileId) const {
    // The reply's URL may be relative: it resolves against this client's server, and one that does
    // not resolve ends in a transport error.
    auto link = send<DownloadLink>("POST", filePath(fileId) + "/download");
    if (auto url = platform::URL::resolve(link.downloadUrl, server_))
        return *url;
    throw APIError::transport("Bad download link");
}

std::optional<MediaInfo> TovikAPI::mediaInfo(const std::string& fileId) const {
    // The same request as downloadLink, decoded as FileDetails to read only its media info, which
    // may be absent.
    return send<FileDetails>("POST", filePath(fileId) + "/download").mediaInfo;
}

platform::URL TovikAPI::folderShareLink(const std::string& id) const {
    const std::string path = folderPath(id) + "/share";
    auto share = send<Share>("GET", path);
    auto slug = share.linkSlug;
    // A share is created only when the GET gives no slug or does not report exists as true; the
    // POST sends an empty object.
    if (!slug || share.exists != true)
        slug = send<Share>("POST", path, {}, nlohmann::ordered_json::object()).linkSlug;
    // Links live on the server configured now, which may differ from this client's.
    if (auto link = slug ? Transfer::publicLink(*slug, AppConfig::server()) : std::nullopt)
        return *link;
    // Reported as a server error with status 500, though no reply had that status.
    throw APIError::server(500, "No link");
}

Folder TovikAPI::createFolder(const std::string& name, const std::optional<std::string>& parent) const {
    struct Body {
        const std::string& name;
        const std::optional<std::string>& parentId;
        nlohmann::ordered_json toJSON() const {
            nlohmann::ordered_json body = {{"name", name}};
            putIfPresent(body, "parent_id", parentId);
            return body;
        }
    };
    return send<Folder>("POST", "api/vault/folders", {}, Body{name, parent}.toJSON());
}

void TovikAPI::renameFolder(const std::string& id, const std::string& name) const {
    send<Empty>("PUT", folderPath(id), {}, Query{{"name", name}});
}

void TovikAPI::moveFolder(const std::string& id, const std::optional<std::string>& parent) const {
    send<Empty>("POST", folderPath(id) + "/move", {}, MoveBody{"parent_id", parent}.toJSON());
}

void TovikAPI::deleteFolder(const std::string& id) const {
    send<Empty>("DELETE", folderPath(id));
}

void TovikAPI::renameFile(const std::string& id, const std::string& name) const {
    // A file is renamed by POST on its rename path, while a folder is renamed by PUT on the folder
    // itself; both send a one-member string body.
    send<Empty>("POST", filePath(id) + "/rename", {}, Query{{"name", name}});
}

void TovikAPI::moveFile(const std::string& id, const std::optional<std::string>& folder) const {
    // Uses folder_id where moveFolder uses parent_id; an absent folder moves the file to the top
    // level.
    send<Empty>("POST", filePath(id) + "/move", {}, MoveBody{"folder_id", folder}.toJSON());
}

void TovikAPI::deleteFile(const std::string& id) const {
    send<Empty>("DELETE", filePath(id));
}

} // namespace tovik
