/*
 * Uploads one file into the vault. It announces the file to open a vault upload and shows the
 * answer to the caller. It then sends the contents over TUS with the returned ids and completes
 * the upload, so the service makes the file.
 */
#include "kit/client/RequestBody.h"
#include "kit/client/TovikAPI.h"
#include "kit/client/TusUploader.h"
#include "kit/model/CreatedUpload.h"

namespace tovik {

std::string TovikAPI::uploadToVault(const std::filesystem::path& file, const std::string& name,
                                    const std::optional<std::string>& folder, bool replace,
                                    const std::function<void(std::int64_t)>& progress,
                                    const std::function<void(const CreatedUpload&)>& opened) const {
    struct F {
        std::string name;
        std::int64_t size;
        std::string type;
        std::string onConflict;
        nlohmann::ordered_json toJSON() const {
            return {{"name", name}, {"size", size}, {"type", type}, {"on_conflict", onConflict}};
        }
    };
    struct Body {
        F file;
        const std::optional<std::string>& folderId;
        nlohmann::ordered_json toJSON() const {
            nlohmann::ordered_json body = {{"files", nlohmann::ordered_json::array({file.toJSON()})}};
            putIfPresent(body, "folder_id", folderId);
            return body;
        }
    };

    // Throws when the size cannot be read, unlike fileInfo, which falls back to 0.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    // The MIME type comes from the chosen name, not the local path; replace picks "version" as the
    // conflict rule, otherwise "duplicate".
    const F entry{name, size, mimeTypeOfName(name), replace ? "version" : "duplicate"};
    auto created = send<CreatedUpload>("POST", "api/vault/upload", {}, Body{entry, folder}.toJSON());
    // Both the upload id and a file entry are needed: the TUS metadata and the returned id come
    // from them.
    if (!created.vaultUploadId || created.files.empty())
        throw APIError::transport("The server did not open an upload.");

    // Runs before any byte goes, so an exception from opened leaves the upload opened but never
    // sent or completed.
    if (opened)
        opened(created);
    const auto& announced = created.files.front();
    TusUploader(*this).upload(file, created.tusEndpoint,
                              {{"vault_upload_id", *created.vaultUploadId},
                               {"vault_file_id", announced.fileId},
                               {"upload_token", created.uploadToken},
                               {"filename", announced.filename},
                               {"filetype", entry.type}},
                              progress);
    completeVaultUpload(*created.vaultUploadId);
    return announced.fileId;
}

void TovikAPI::completeVaultUpload(const std::string& vaultUploadId) const {
    send<Empty>("POST", "api/vault/upload/" + segment(vaultUploadId) + "/complete");
}

} // namespace tovik
