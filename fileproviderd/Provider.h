#pragma once

#include "platform/fileprovider/FileProviderCustomAction.h"
#include "platform/fileprovider/FileProviderReplicatedExtension.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::fileproviderd {

// The extension of one domain, as the service calls it: each call waits on the calling thread for
// the completion handler's one answer, and throws the error it carries. When the calling thread's
// work is interrupted (Interruption) the wait ends at once with EINTR and the extension's call is
// cancelled.
class Provider {
public:
    using Item = FileProviderReplicatedExtension::Item;
    using Items = std::vector<Item>;

    Provider(std::shared_ptr<FileProviderReplicatedExtension> extension,
             std::shared_ptr<FileProviderCustomAction> actions);

    Item item(const std::string& id) const;
    struct Fetched {
        std::filesystem::path file; // the provider's download, now ours
        Item item;
    };
    Fetched fetchContents(const std::string& id) const;
    // `request` carries the record of the item an earlier try was making (see FileProviderRequest).
    Item create(Item itemTemplate, const std::optional<std::filesystem::path>& contents,
                const FileProviderRequest& request = {}) const;
    struct Modified {
        Item item;
        // The service kept contents of its own (another device changed the file first): the
        // contents sent are not the item's, and the local copy must be fetched again.
        bool fetchContents = false;
    };
    // `base` is the version the change starts from; the item's own version when not given.
    Modified modify(Item item, FileProviderItemFields changedFields,
                    const std::optional<std::filesystem::path>& contents,
                    const std::optional<FileProviderItemVersion>& base = std::nullopt) const;
    void remove(const std::string& id) const;

    // Every item of a container, page after page; `batch` gets each batch as it arrives. Throws
    // when the enumerator hands back a page it gave before, which would never end.
    void enumerateItems(const std::string& container, const std::function<void(Items)>& batch) const;
    struct Changes {
        Items updated;
        std::vector<std::string> deleted;
        FileProviderSyncAnchor anchor;
        bool moreComing = false;
    };
    // The working set's changes since `anchor`.
    Changes enumerateChanges(const FileProviderSyncAnchor& anchor) const;
    std::optional<FileProviderSyncAnchor> currentSyncAnchor() const;

    // Starts the action; the completion is called once, from the provider's thread.
    void performAction(const std::string& action, const std::vector<std::string>& ids,
                       std::function<void(std::exception_ptr)> completion) const;
    void invalidate() const;

private:
    std::shared_ptr<FileProviderEnumerator> enumerator(const std::string& container) const;

    std::shared_ptr<FileProviderReplicatedExtension> extension_;
    std::shared_ptr<FileProviderCustomAction> actions_;
};

} // namespace platform::fileproviderd
