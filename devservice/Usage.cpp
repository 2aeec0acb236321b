/*
 * Sums one account's storage. Vault bytes and file counts come from the node totals, and transfer
 * bytes from the files of the account's transfers. check weighs that total plus planned growth
 * against an optional quota.
 */
#include "devservice/Usage.h"

#include "devservice/HttpError.h"

namespace pandrel::devservice {

Usage Usage::of(const State& state, const std::string& accountId) {
    const Nodes::Totals vault = state.nodes.totals(accountId);
    Usage usage{.vaultBytes = vault.bytes, .vaultFiles = vault.files};
    for (const auto& [id, transfer] : state.transfers) {
        // Transfers with a folderId are folder share links. They are left out of both the byte and
        // the transfer counts.
        if (transfer.accountId != accountId || !transfer.folderId.empty())
            continue;
        for (const UploadFile& file : transfer.files)
            usage.transferBytes += file.size;
        usage.transfers += transfer.status == "active" ? 1 : 0;
    }
    return usage;
}

nlohmann::json Usage::toJson() const {
    return {{"total_bytes", totalBytes()},
            {"transfer_count", transfers},
            {"vault_bytes", vaultBytes},
            {"vault_file_count", vaultFiles}};
}

void Usage::check(const std::optional<std::int64_t>& quota, std::int64_t adding) const {
    // Only growth is refused, so a replacement that shrinks or keeps the size passes even when the
    // account is already over quota.
    if (quota && adding > 0 && totalBytes() + adding > *quota)
        throw HttpError::badRequest("storage limit reached");
}

} // namespace pandrel::devservice
