#include "fileprovider/CreationRecord.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace pandrel {
namespace {

bool isServerError(const tovik::APIError& e, std::initializer_list<int> statuses) {
    return e.kind() == tovik::APIError::Case::server &&
           std::find(statuses.begin(), statuses.end(), e.status()) != statuses.end();
}

// The item of that id, in the trash or not; nullopt when the service has none.
std::optional<tovik::VaultItem> lookUp(const tovik::TovikAPI& api, const std::string& id) {
    try {
        return api.item(id);
    } catch (const tovik::APIError& e) {
        if (!isServerError(e, {404}))
            throw;
        return std::nullopt;
    }
}

} // namespace

CreationRecord CreationRecord::of(const tovik::CreatedUpload& opened,
                                  const std::optional<std::string>& folder) {
    const auto& file = opened.files.front();
    return {*opened.vaultUploadId, file.fileId, file.filename, folder};
}

std::string CreationRecord::text() const {
    nlohmann::json json{{"upload", upload}, {"file", file}, {"name", name}};
    if (folder)
        json["folder"] = *folder;
    return json.dump();
}

std::optional<CreationRecord> CreationRecord::read(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json["upload"].is_string() || !json["file"].is_string() ||
        !json["name"].is_string() || !(json["folder"].is_null() || json["folder"].is_string()))
        return std::nullopt;
    CreationRecord record{json["upload"], json["file"], json["name"], std::nullopt};
    if (json["folder"].is_string())
        record.folder = json["folder"];
    return record;
}

bool CreationRecord::fileExists(const tovik::TovikAPI& api) const {
    return lookUp(api, file).has_value();
}

std::optional<tovik::VaultItem> CreationRecord::madeFile(const tovik::TovikAPI& api,
                                                         const std::string& asName,
                                                         const std::optional<std::string>& inFolder) const {
    auto found = lookUp(api, file);
    if (!found) {
        try {
            // Its contents may all be there, and only the completion lost: completing it makes the
            // file, once; an upload completed already, or never finished, is refused.
            api.completeVaultUpload(upload);
        } catch (const tovik::APIError& e) {
            if (!isServerError(e, {400, 404, 409}))
                throw;
        }
        // Completed by now, by this call or by the earlier try's late completion, or never to be.
        found = lookUp(api, file);
    }
    const auto at = [&](const std::string& n, const std::optional<std::string>& f) {
        return found->name == n && found->parentId == f;
    };
    if (!found || found->trashed || found->isFolder() || !(at(name, folder) || at(asName, inFolder)))
        return std::nullopt;
    return found;
}

} // namespace pandrel
