#include "fileprovider/CreationRecord.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace pandrel {
namespace {

bool isServerError(const tovik::APIError& e, std::initializer_list<int> statuses) {
    return e.kind() == tovik::APIError::Case::server &&
           std::find(statuses.begin(), statuses.end(), e.status()) != statuses.end();
}

// The file, live; nullopt when the service has none of that id or it is in the trash.
std::optional<tovik::VaultItem> liveFile(const tovik::TovikAPI& api, const std::string& id) {
    try {
        auto item = api.item(id);
        if (item.trashed)
            return std::nullopt;
        return item;
    } catch (const tovik::APIError& e) {
        if (!isServerError(e, {404}))
            throw;
        return std::nullopt;
    }
}

} // namespace

std::string CreationRecord::of(const tovik::CreatedUpload& opened) {
    return nlohmann::json{{"upload", *opened.vaultUploadId}, {"file", opened.files.front().fileId}}.dump();
}

std::optional<CreationRecord> CreationRecord::read(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json["upload"].is_string() || !json["file"].is_string())
        return std::nullopt;
    return CreationRecord{json["upload"], json["file"]};
}

std::optional<tovik::VaultItem> CreationRecord::madeFile(const tovik::TovikAPI& api) const {
    if (auto made = liveFile(api, file))
        return made;
    try {
        // Its contents may all be there, and only the completion lost: completing it makes the file,
        // once; an upload completed already, or never finished, is refused.
        api.completeVaultUpload(upload);
    } catch (const tovik::APIError& e) {
        if (!isServerError(e, {400, 404, 409}))
            throw;
    }
    // Completed by now, by this call or by the earlier try's late completion, or never to be.
    return liveFile(api, file);
}

} // namespace pandrel
