/*
 * Two wrappers that share one pattern, one for item listings and one for change listings. Each
 * holds the system's observer and an atomic flag that starts false. Calls that report items only
 * read the flag and forward while it is false. Finish calls set it with exchange, so whichever
 * finish comes first, on any thread, is the only one forwarded. A wrapper is never reset, so each
 * one serves a single enumeration.
 */
#pragma once

#include "platform/fileprovider/FileProviderChangeObserver.h"
#include "platform/fileprovider/FileProviderEnumerationObserver.h"

#include <atomic>
#include <memory>

namespace pandrel {

// Observers that pass everything on to the system's observer up to the first finish call and
// nothing after it, so that a task can always finish with an error when anything throws, without
// ever finishing twice.
class OnceEnumerationObserver : public platform::FileProviderEnumerationObserver {
public:
    explicit OnceEnumerationObserver(std::shared_ptr<platform::FileProviderEnumerationObserver> observer)
        : observer_(std::move(observer)) {}

    void didEnumerateItems(std::vector<std::shared_ptr<platform::FileProviderItemProtocol>> items) override {
        // Only reads the flag, so any number of item batches pass through before a finish.
        if (!finished_)
            observer_->didEnumerateItems(std::move(items));
    }
    void finishEnumeratingUpToPage(std::optional<platform::FileProviderPage> nextPage) override {
        // exchange returns the previous value: the first finish sees false and forwards, while
        // every later finish sees true and is dropped. A page finish followed by an error finish
        // passes only the page finish.
        if (!finished_.exchange(true))
            observer_->finishEnumeratingUpToPage(std::move(nextPage));
    }
    void finishEnumeratingWithError(std::exception_ptr error) override {
        if (!finished_.exchange(true))
            observer_->finishEnumeratingWithError(std::move(error));
    }

private:
    std::shared_ptr<platform::FileProviderEnumerationObserver> observer_;
    // Only the two finish calls set it, and nothing clears it.
    std::atomic<bool> finished_{false};
};

class OnceChangeObserver : public platform::FileProviderChangeObserver {
public:
    explicit OnceChangeObserver(std::shared_ptr<platform::FileProviderChangeObserver> observer)
        : observer_(std::move(observer)) {}

    void didUpdateItems(std::vector<std::shared_ptr<platform::FileProviderItemProtocol>> items) override {
        if (!finished_)
            observer_->didUpdateItems(std::move(items));
    }
    void didDeleteItemsWithIdentifiers(std::vector<platform::FileProviderItemIdentifier> ids) override {
        if (!finished_)
            observer_->didDeleteItemsWithIdentifiers(std::move(ids));
    }
    void finishEnumeratingChangesUpToSyncAnchor(platform::FileProviderSyncAnchor anchor,
                                                bool moreComing) override {
        // The anchor and moreComing are passed on unchanged.
        if (!finished_.exchange(true))
            observer_->finishEnumeratingChangesUpToSyncAnchor(std::move(anchor), moreComing);
    }
    void finishEnumeratingWithError(std::exception_ptr error) override {
        if (!finished_.exchange(true))
            observer_->finishEnumeratingWithError(std::move(error));
    }

private:
    std::shared_ptr<platform::FileProviderChangeObserver> observer_;
    std::atomic<bool> finished_{false};
};

} // namespace pandrel
