#pragma once

#include "platform/fileprovider/FileProviderEnumerationObserver.h"
#include "tests/support/Recorder.h"

namespace pandrel::test {

// Records an item enumeration: every batch of items, the page it finished at, or its error.
// calls() names "didEnumerateItems", "finishEnumeratingUpToPage" and "finishEnumeratingWithError".
class RecordingEnumerationObserver : public platform::FileProviderEnumerationObserver, public Recorder {
public:
    using Item = std::shared_ptr<platform::FileProviderItemProtocol>;

    void didEnumerateItems(std::vector<Item> updatedItems) override;
    void finishEnumeratingUpToPage(std::optional<platform::FileProviderPage> nextPage) override;
    void finishEnumeratingWithError(std::exception_ptr error) override;

    std::vector<std::vector<Item>> batches() const;
    // The identifiers of every enumerated item, batch after batch.
    std::vector<platform::FileProviderItemIdentifier> itemIdentifiers() const;
    // The page of finishEnumeratingUpToPage (nullopt also when it was not called).
    std::optional<platform::FileProviderPage> nextPage() const;

private:
    std::vector<std::vector<Item>> batches_;
    std::optional<platform::FileProviderPage> nextPage_;
};

} // namespace pandrel::test
