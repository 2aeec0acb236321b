#pragma once

#include "kit/client/TovikAPI.h"
#include "kit/model/VaultItem.h"
#include "platform/fileprovider/FileProviderChangeObserver.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pandrel {

// One change enumeration of the working set: a page of the change feed, the folders whose keep
// selection or sharing changed since the last pass (drained once the page has arrived, refetched
// unless the pass already holds them), the deletions, and the anchor to continue from. Requests run
// one after another on the calling task; only the page request can fail the pass.
class ChangePass {
public:
    ChangePass(tovik::TovikAPI api, std::shared_ptr<platform::FileProviderChangeObserver> observer)
        : api_(std::move(api)), observer_(std::move(observer)) {}

    // Runs the pass from `cursor` (none: the start of the feed); each ChangePass runs once.
    void run(const std::optional<std::string>& cursor);

private:
    // The folders whose keep selection changed: each one's record and its files' records.
    void keepChanges();
    // The folders whose sharing changed: each one's record, unless trashed.
    void sharingChanges();
    // Appends the current record of `id` unless the pass holds one; a failed request is skipped.
    void fetchUnlessHeld(const std::string& id, bool onlyLive);
    void append(tovik::VaultItem item);

    tovik::TovikAPI api_;
    std::shared_ptr<platform::FileProviderChangeObserver> observer_;
    std::vector<tovik::VaultItem> updated_; // the page's live items, then those fetched, in order
    std::unordered_set<std::string> ids_;   // the ids of updated_
    std::vector<std::shared_ptr<platform::FileProviderItemProtocol>> roots_;
};

} // namespace pandrel
