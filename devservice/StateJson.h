/*
 * Maps each record type to and from JSON field by field, with nlohmann's macros, under the
 * member's own name. The _WITH_DEFAULT form fills any field missing from the JSON with the value a
 * default-built record has. TusUpload's busy flag is not listed, so it is never stored and reads
 * back false.
 */
#pragma once

// The records of the state as JSON, the form the store keeps each of them in.
#include "devservice/Records.h"

#include <nlohmann/json.hpp>

namespace nlohmann {

// Writes an empty optional, such as a top-level parentId or an absent transfer password, as JSON
// null, and reads null back as nullopt.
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

} // namespace pandrel::devservice
