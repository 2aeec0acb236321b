#pragma once

#include "kit/model/VaultItem.h"
#include "platform/fileprovider/FileProviderItemProtocol.h"

namespace pandrel {

// One vault folder or file as the system sees it. The record is fixed; the properties that depend
// on the keep selection or the sharing state read the shared suite whenever the system asks, so a
// change there shows in the next answer without a change on the service.
class FileProviderItem : public platform::FileProviderItemProtocol {
public:
    explicit FileProviderItem(tovik::VaultItem item) : item_(std::move(item)) {}

    const tovik::VaultItem& item() const { return item_; }

    platform::FileProviderItemIdentifier itemIdentifier() const override;
    // An item at the top of the vault lies in the root container.
    platform::FileProviderItemIdentifier parentItemIdentifier() const override;
    std::string filename() const override;
    std::optional<platform::FileProviderContentType> contentType() const override;
    std::optional<platform::FileProviderItemCapabilities> capabilities() const override;
    // The record's versions, with "k" appended to the metadata version when the item is kept by
    // itself and, for a folder, "s" and its sharing tag.
    std::optional<platform::FileProviderItemVersion> itemVersion() const override;
    // A folder with collaborators; never a file.
    std::optional<bool> isShared() const override;
    std::optional<bool> isSharedByCurrentUser() const override;
    // Kept by itself: download and keep; otherwise as its folder.
    std::optional<platform::FileProviderContentPolicy> contentPolicy() const override;
    // Files only.
    std::optional<std::int64_t> documentSize() const override;
    std::optional<platform::Date> creationDate() const override;
    std::optional<platform::Date> contentModificationDate() const override;

private:
    // A folder in the kept set, or a file whose folder keeps its own files; what lies below a kept
    // folder is not kept by itself but inherits.
    bool isKeptLocally() const;

    tovik::VaultItem item_;
};

} // namespace pandrel
