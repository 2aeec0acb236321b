#pragma once

#include "fileproviderd/ItemRow.h"

namespace platform::fileproviderd {

// A row of the item table as an item handed to the provider: the template of a new item, or an
// item with the changes to make. Its filename is the item's own name (for a new item, the name it
// is shown under).
class RowItem : public FileProviderItemProtocol {
public:
    RowItem(ItemRow row, FileProviderItemIdentifier parentId)
        : row_(std::move(row)), parentId_(std::move(parentId)) {}

    FileProviderItemIdentifier itemIdentifier() const override { return row_.id.value_or(""); }
    FileProviderItemIdentifier parentItemIdentifier() const override { return parentId_; }
    std::string filename() const override { return row_.itemName; }
    std::optional<FileProviderContentType> contentType() const override {
        return row_.folder ? UTType::folder() : UTType::data();
    }
    std::optional<FileProviderItemVersion> itemVersion() const override { return row_.version; }
    std::optional<std::int64_t> documentSize() const override {
        if (row_.folder)
            return std::nullopt;
        return row_.size;
    }

private:
    ItemRow row_;
    FileProviderItemIdentifier parentId_;
};

} // namespace platform::fileproviderd
