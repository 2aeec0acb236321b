#include "devservice/State.h"

#include "devservice/Random.h"

namespace nlohmann {

template <class T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& value) { j = value ? json(*value) : json(nullptr); }
    static void from_json(const json& j, std::optional<T>& value) {
        value = j.is_null() ? std::nullopt : std::optional<T>(j.get<T>());
    }
};

} // namespace nlohmann

namespace pandrel::devservice {

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Account, id, email, tier, firstName, lastName, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Session, token, accountId, expiresAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Node, id, accountId, kind, parentId, name, mimeType, size,
                                                contentVersion, metadataVersion, seq, createdAt, modifiedAt,
                                                trashed, shareSlug)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Tombstone, seq, accountId, kind, id)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(UploadFile, fileId, name, type, size, tusId, replaces)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Transfer, id, accountId, uploadToken, title, message,
                                                password, files, status, linkSlug, folderId, createdAt,
                                                expiresAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VaultUpload, id, accountId, uploadToken, folderId, files)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TusUpload, id, length, offset, metadata)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(State, epoch, seq, compactedThrough, accounts, sessions,
                                                nodes, tombstones, transfers, vaultUploads, uploads)

State State::fresh() {
    State state;
    state.epoch = Random::hex(8);
    return state;
}

nlohmann::json State::toJson() const {
    return *this;
}

State State::fromJson(const nlohmann::json& json) {
    State state = json.get<State>();
    if (state.epoch.empty())
        state.epoch = Random::hex(8);
    return state;
}

const Account* State::accountByEmail(const std::string& email) const {
    for (const auto& [id, account] : accounts)
        if (account.email == email)
            return &account;
    return nullptr;
}

} // namespace pandrel::devservice
