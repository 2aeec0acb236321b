#pragma once

#include "platform/fileprovider/FileProviderChangeObserver.h"
#include "platform/fileprovider/FileProviderEnumerationObserver.h"
#include "platform/fileprovider/FileProviderPage.h"
#include "platform/fileprovider/FileProviderSyncAnchor.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Lists one container for the system: its items page by page, and its changes since an anchor.
// The observers are shared because an enumeration may finish after the call has returned.
class FileProviderEnumerator {
public:
    virtual ~FileProviderEnumerator() = default;

    // The system no longer needs the enumerator.
    virtual void invalidate() = 0;
    virtual void enumerateItemsForObserver(std::shared_ptr<FileProviderEnumerationObserver> observer,
                                           FileProviderPage page) = 0;
    virtual void enumerateChangesForObserver(std::shared_ptr<FileProviderChangeObserver> observer,
                                             FileProviderSyncAnchor anchor) = 0;
    // The anchor a change enumeration would start from now; none when the provider has none yet.
    virtual void currentSyncAnchorWithCompletionHandler(
        std::function<void(std::optional<FileProviderSyncAnchor>)> completionHandler) = 0;
};

} // namespace platform
