#pragma once

#include "platform/fileprovider/FileProviderEnumerator.h"
#include "platform/task/Task.h"

#include <optional>
#include <string>

namespace pandrel {

// Lists one vault folder, or the vault's top level, for the system: every subfolder and file in one
// batch, however large, refreshing the sharing tags of the folders it sees on the way. Changes reach
// the system through the working set only, so this enumerator never reports any.
class FolderEnumerator : public platform::FileProviderEnumerator {
public:
    // No folder id: the vault's root. Listings run in `scope` (the extension's).
    explicit FolderEnumerator(std::optional<std::string> folderId, platform::TaskScope scope = {})
        : folderId_(std::move(folderId)), scope_(std::move(scope)) {}

    const std::optional<std::string>& folderId() const { return folderId_; }

    void invalidate() override {}
    // Lists the whole folder on a task of its own, whatever page is named, and returns at once. The
    // observer finishes exactly once, whatever throws.
    void enumerateItemsForObserver(std::shared_ptr<platform::FileProviderEnumerationObserver> observer,
                                   platform::FileProviderPage page) override;
    // Finishes at once, on the calling thread, with the anchor it was given and nothing more coming.
    void enumerateChangesForObserver(std::shared_ptr<platform::FileProviderChangeObserver> observer,
                                     platform::FileProviderSyncAnchor anchor) override;
    // Always the bytes of "folder".
    void currentSyncAnchorWithCompletionHandler(
        std::function<void(std::optional<platform::FileProviderSyncAnchor>)> completionHandler) override;

private:
    std::optional<std::string> folderId_;
    platform::TaskScope scope_;
};

} // namespace pandrel
