/*
 * Builds the service's JSON replies from State records, one static function per kind of record.
 * Absent optionals become JSON null, and so do empty profile names. Times go through Clock::text,
 * and some members are fixed constants.
 */
#include "devservice/Wire.h"

namespace pandrel::devservice {

using nlohmann::json;

namespace {

json optional(const std::optional<std::string>& value) {
    // Absent gives null, and present gives the string.
    return value ? json(*value) : json(nullptr);
}

json textOrNull(const std::string& value) {
    // Used for the profile names, so an empty first or last name is sent as null.
    return value.empty() ? json(nullptr) : json(value);
}

} // namespace

json Wire::user(const Account& account) {
    return {{"id", account.id}, {"email", account.email}, {"tier", account.tier}};
}

json Wire::profile(const Account& account) {
    return {{"email", account.email},
            {"first_name", textOrNull(account.firstName)},
            {"last_name", textOrNull(account.lastName)},
            {"tier", account.tier},
            {"created_at", Clock::text(account.createdAt)}};
}

json Wire::folder(const Node& node) {
    // is_system and collaborator_count are fixed. has_active_link comes from shareSlug, so
    // trashing, which clears the slug, also clears the flag.
    return {{"id", node.id},
            {"parent_id", optional(node.parentId)},
            {"name", node.name},
            {"is_system", false},
            {"created_at", Clock::text(node.createdAt)},
            {"collaborator_count", 0},
            {"has_active_link", !node.shareSlug.empty()}};
}

json Wire::file(const Node& node) {
    return {{"id", node.id},
            {"name", node.name},
            {"size", node.size},
            {"mime_type", node.mimeType},
            {"folder_id", optional(node.parentId)},
            {"created_at", Clock::text(node.createdAt)}};
}

json Wire::item(const Node& node) {
    // Serves both kinds. Folders report size 0, a null mime_type and an empty content_version.
    // Versions are sent as decimal strings, so contentVersion 3 becomes "3".
    return {{"kind", node.kind},
            {"id", node.id},
            {"parent_id", optional(node.parentId)},
            {"name", node.name},
            {"size", node.isFolder() ? 0 : node.size},
            {"mime_type", node.isFolder() ? json(nullptr) : json(node.mimeType)},
            {"content_version", node.isFolder() ? "" : std::to_string(node.contentVersion)},
            {"metadata_version", std::to_string(node.metadataVersion)},
            {"created_at", Clock::text(node.createdAt)},
            {"modified_at", Clock::text(node.modifiedAt)},
            {"trashed", node.trashed}};
}

json Wire::deleted(const Tombstone& tombstone) {
    return {{"kind", tombstone.kind}, {"id", tombstone.id}};
}

json Wire::transfer(const Transfer& transfer, Millis now) {
    // A folder link made by share has no files, so its total_size is 0.
    std::int64_t total = 0;
    for (const UploadFile& file : transfer.files)
        total += file.size;
    const bool vaultLink = !transfer.folderId.empty();
    // status reads "expired" once expiresAt is before now, whatever status is stored. With
    // expiresAt 1000, a now of 1001 gives "expired", while a now of 1000 gives the stored status.
    // is_vault and is_vault_link always carry the same value.
    return {{"id", transfer.id},
            {"title", optional(transfer.title)},
            {"file_count", transfer.files.size()},
            {"total_size", total},
            {"download_count", 0},
            {"has_password", transfer.password.has_value()},
            {"status", transfer.expiresAt < now ? "expired" : transfer.status},
            {"expires_at", Clock::text(transfer.expiresAt)},
            {"created_at", Clock::text(transfer.createdAt)},
            {"first_filename", transfer.files.empty() ? "" : transfer.files.front().name},
            {"link_slug", transfer.linkSlug},
            {"is_vault", vaultLink},
            {"is_vault_link", vaultLink}};
}

json Wire::createdUpload(const std::string& idKey, const std::string& id, const std::string& token,
                         const std::vector<UploadFile>& files) {
    json entries = json::array();
    for (const UploadFile& file : files)
        entries.push_back({{"file_id", file.fileId}, {"filename", file.name}, {"size", file.size}});
    // tus_endpoint is a fixed relative value, the same for every upload.
    return {{idKey, id}, {"tus_endpoint", "tus"}, {"upload_token", token}, {"files", entries}};
}

} // namespace pandrel::devservice
