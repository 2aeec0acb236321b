#pragma once

#include "platform/fileprovider/FileProviderItemProtocol.h"
#include "platform/fileprovider/FileProviderSyncAnchor.h"

#include <exception>
#include <memory>
#include <vector>

namespace platform {

// Receives the changes since a sync anchor. The provider reports updated and deleted items any
// number of times and then exactly one of the two finish calls, from any thread.
class FileProviderChangeObserver {
public:
    virtual ~FileProviderChangeObserver() = default;

    virtual void didUpdateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> updatedItems) = 0;
    virtual void
    didDeleteItemsWithIdentifiers(std::vector<FileProviderItemIdentifier> deletedItemIdentifiers) = 0;
    // The changes up to `anchor` are reported; with more coming the system asks again from it.
    virtual void finishEnumeratingChangesUpToSyncAnchor(FileProviderSyncAnchor anchor, bool moreComing) = 0;
    // FileProviderError::Code::syncAnchorExpired makes the system enumerate the items again from
    // an initial page.
    virtual void finishEnumeratingWithError(std::exception_ptr error) = 0;
};

} // namespace platform
