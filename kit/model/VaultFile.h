#pragma once

#include "kit/model/RecordFields.h"
#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

// One vault file as the file listing gives it, identified by its id.
struct VaultFile {
    std::string id;
    std::string name;
    std::int64_t size = 0; // bytes
    std::optional<std::string> mimeType;
    std::optional<std::string> folderId; // absent at the top of the vault
    std::optional<std::string> thumbnailUrl;
    platform::Date createdAt;

    static VaultFile decode(const platform::JSONReader& r);

    auto fields() const { return std::tie(id, name, size, mimeType, folderId, thumbnailUrl, createdAt); }
    friend bool operator==(const VaultFile& a, const VaultFile& b) {
        return RecordFields::equal(a.fields(), b.fields());
    }
};

} // namespace tovik

template <>
struct std::hash<tovik::VaultFile> {
    std::size_t operator()(const tovik::VaultFile& f) const { return tovik::RecordFields::hash(f.fields()); }
};
