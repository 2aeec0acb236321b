#pragma once

#include "kit/model/RecordFields.h"
#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

// One file of a transfer, identified by id().
struct TransferFile {
    std::optional<std::string> fileId;
    std::string name;
    std::int64_t size = 0; // bytes
    std::optional<std::string> mimeType;
    std::optional<std::string> folderPath;
    std::string downloadUrl;
    std::optional<std::string> thumbnailUrl;
    std::optional<bool> missing;

    // The file id when there is one (even an empty one), else the folder path, "/" and the name.
    std::string id() const { return fileId ? *fileId : folderPath.value_or("") + "/" + name; }

    static TransferFile decode(const platform::JSONReader& r);

    auto fields() const {
        return std::tie(fileId, name, size, mimeType, folderPath, downloadUrl, thumbnailUrl, missing);
    }
    friend bool operator==(const TransferFile& a, const TransferFile& b) {
        return RecordFields::equal(a.fields(), b.fields());
    }
};

} // namespace tovik

template <>
struct std::hash<tovik::TransferFile> {
    std::size_t operator()(const tovik::TransferFile& f) const {
        return tovik::RecordFields::hash(f.fields());
    }
};
