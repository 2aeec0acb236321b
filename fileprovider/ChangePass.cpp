#include "fileprovider/ChangePass.h"

#include "fileprovider/FileProviderItem.h"
#include "fileprovider/RootItem.h"
#include "fileprovider/ServiceTask.h"
#include "fileprovider/WorkingSetEnumerator.h"
#include "kit/model/AppConfig.h"
#include "kit/model/ChangePage.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"
#include "kit/model/VaultFile.h"
#include "platform/fileprovider/FileProviderError.h"

namespace pandrel {
namespace {

// An expired cursor tells the system to enumerate the working set again from its start; every
// other failure is mapped as for any request.
std::exception_ptr changeRequestError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const tovik::APIError& apiError) {
        if (apiError.kind() == tovik::APIError::Case::cursorExpired)
            return std::make_exception_ptr(
                platform::FileProviderError(platform::FileProviderError::Code::syncAnchorExpired));
    } catch (...) {
    }
    return answerError(error);
}

} // namespace

void ChangePass::run(const std::optional<std::string>& cursor) {
    tovik::ChangePage page;
    try {
        page = api_.changes(cursor, WorkingSetEnumerator::pageSize);
    } catch (...) {
        // Nothing drained, nothing stored: the next pass finds the dirty lists as they were.
        observer_->finishEnumeratingWithError(changeRequestError(std::current_exception()));
        return;
    }

    std::vector<platform::FileProviderItemIdentifier> deletions;
    for (auto& item : page.items) {
        if (item.trashed)
            deletions.push_back(item.id);
        else
            append(std::move(item));
    }
    for (auto& entry : page.deleted)
        deletions.push_back(std::move(entry.id));

    keepChanges();
    sharingChanges();

    if (!roots_.empty())
        observer_->didUpdateItems(std::move(roots_));
    if (!updated_.empty()) {
        std::vector<std::shared_ptr<platform::FileProviderItemProtocol>> items;
        items.reserve(updated_.size());
        for (auto& item : updated_)
            items.push_back(std::make_shared<FileProviderItem>(std::move(item)));
        observer_->didUpdateItems(std::move(items));
    }
    if (!deletions.empty())
        observer_->didDeleteItemsWithIdentifiers(std::move(deletions));
    observer_->finishEnumeratingChangesUpToSyncAnchor({page.cursor}, page.hasMore);
    // Only a pass that reached the end of the feed moves the stored cursor.
    if (!page.hasMore)
        tovik::AppConfig::shared()->setObject(page.cursor, WorkingSetEnumerator::cursorKey);
}

void ChangePass::keepChanges() {
    for (const auto& id : tovik::SyncPrefs::takeDirty()) {
        std::optional<std::string> folder;
        if (id == tovik::SyncPrefs::rootID) {
            roots_.push_back(std::make_shared<RootItem>());
        } else {
            // Unlike a sharing change, a keep change reports the folder even when it is trashed.
            fetchUnlessHeld(id, false);
            folder = id;
        }
        std::vector<tovik::VaultFile> files;
        try {
            files = api_.files(folder);
        } catch (...) {
            // A folder whose files cannot be listed has none to report.
        }
        for (const auto& file : files)
            fetchUnlessHeld(file.id, false);
    }
}

void ChangePass::sharingChanges() {
    for (const auto& id : tovik::FolderSharing::takeChanged())
        fetchUnlessHeld(id, true);
}

void ChangePass::fetchUnlessHeld(const std::string& id, bool onlyLive) {
    if (ids_.contains(id))
        return;
    try {
        auto item = api_.item(id);
        if (!onlyLive || !item.trashed)
            append(std::move(item));
    } catch (...) {
        // A record that cannot be fetched now is reported by a later pass, if it changes again.
    }
}

void ChangePass::append(tovik::VaultItem item) {
    ids_.insert(item.id);
    updated_.push_back(std::move(item));
}

} // namespace pandrel
