#pragma once

#include "platform/fileprovider/FileProviderChangeObserver.h"
#include "tests/support/Recorder.h"

namespace pandrel::test {

// Records a change enumeration: every batch of updated items and of deleted identifiers, the
// anchor it finished at, or its error. calls() names "didUpdateItems",
// "didDeleteItemsWithIdentifiers", "finishEnumeratingChangesUpToSyncAnchor" and
// "finishEnumeratingWithError".
class RecordingChangeObserver : public platform::FileProviderChangeObserver, public Recorder {
public:
    using Item = std::shared_ptr<platform::FileProviderItemProtocol>;
    using Identifiers = std::vector<platform::FileProviderItemIdentifier>;

    void didUpdateItems(std::vector<Item> updatedItems) override;
    void didDeleteItemsWithIdentifiers(Identifiers deletedItemIdentifiers) override;
    void finishEnumeratingChangesUpToSyncAnchor(platform::FileProviderSyncAnchor anchor,
                                                bool moreComing) override;
    void finishEnumeratingWithError(std::exception_ptr error) override;

    std::vector<std::vector<Item>> updateBatches() const;
    // The identifiers of each batch of updated items.
    std::vector<Identifiers> updatedIdentifiers() const;
    std::vector<Identifiers> deletionBatches() const;
    // The anchor of finishEnumeratingChangesUpToSyncAnchor (nullopt when it was not called).
    std::optional<platform::FileProviderSyncAnchor> anchor() const;
    bool moreComing() const;

private:
    std::vector<std::vector<Item>> updates_;
    std::vector<Identifiers> deletions_;
    std::optional<platform::FileProviderSyncAnchor> anchor_;
    bool moreComing_ = false;
};

} // namespace pandrel::test
