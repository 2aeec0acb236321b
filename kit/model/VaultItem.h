#pragma once

#include "kit/model/RecordFields.h"
#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

// One vault folder or file in the uniform form of the item lookup and the change feed. Built
// memberwise from all eleven values in this order. Not identified by id alone: another version
// or date of the same item is another value.
struct VaultItem {
    std::string kind; // "folder" marks a folder; anything else is a file
    std::string id;
    std::optional<std::string> parentId; // absent at the top of the vault
    std::string name;
    std::int64_t size = 0;
    std::optional<std::string> mimeType;
    std::string contentVersion;
    std::string metadataVersion;
    std::optional<platform::Date> createdAt;
    std::optional<platform::Date> modifiedAt;
    bool trashed = false;

    bool isFolder() const { return kind == "folder"; }

    // The two dates never fail the item: a value that is not a date leaves them absent.
    static VaultItem decode(const platform::JSONReader& r);

    auto fields() const {
        return std::tie(kind, id, parentId, name, size, mimeType, contentVersion, metadataVersion, createdAt,
                        modifiedAt, trashed);
    }
    friend bool operator==(const VaultItem& a, const VaultItem& b) {
        return RecordFields::equal(a.fields(), b.fields());
    }
};

} // namespace tovik

template <>
struct std::hash<tovik::VaultItem> {
    std::size_t operator()(const tovik::VaultItem& i) const { return tovik::RecordFields::hash(i.fields()); }
};
