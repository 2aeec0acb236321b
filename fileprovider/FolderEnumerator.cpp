#include "fileprovider/FolderEnumerator.h"

#include "fileprovider/FileProviderItem.h"
#include "fileprovider/OnceObservers.h"
#include "fileprovider/ServiceTask.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/Folder.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/VaultFile.h"
#include "platform/task/Task.h"

namespace pandrel {
namespace {

using Items = std::vector<std::shared_ptr<platform::FileProviderItemProtocol>>;

std::shared_ptr<FileProviderItem> itemOf(const tovik::Folder& folder) {
    return std::make_shared<FileProviderItem>(tovik::VaultItem{"folder", folder.id, folder.parentId,
                                                               folder.name, 0, std::nullopt, "", "0",
                                                               folder.createdAt, folder.createdAt, false});
}

std::shared_ptr<FileProviderItem> itemOf(const tovik::VaultFile& file) {
    return std::make_shared<FileProviderItem>(tovik::VaultItem{"file", file.id, file.folderId, file.name,
                                                               file.size, file.mimeType, "0", "0",
                                                               file.createdAt, file.createdAt, false});
}

// Runs `request` as a child task that keeps its result. The result lives as long as either side
// holds it, so the task may outlive the caller's frame.
template <class Result, class Request>
platform::Task spawnInto(std::shared_ptr<Result>& result, Request request) {
    result = std::make_shared<Result>();
    return platform::Task::child([result, request] { *result = request(); });
}

// Folders and files are requested side by side, so the listing waits about one round trip.
void list(const tovik::TovikAPI& api, const std::optional<std::string>& folderId,
          platform::FileProviderEnumerationObserver& observer) {
    std::shared_ptr<std::vector<tovik::Folder>> folders;
    std::shared_ptr<std::vector<tovik::VaultFile>> files;
    auto folderRequest = spawnInto(folders, [api, folderId] { return api.folders(folderId); });
    auto fileRequest = spawnInto(files, [api, folderId] { return api.files(folderId); });

    try {
        folderRequest.wait();
    } catch (...) {
        auto error = std::current_exception();
        fileRequest.cancel();
        try {
            fileRequest.wait();
        } catch (...) {
            // The folders' failure is the one reported; whatever the files request did is dropped.
        }
        observer.finishEnumeratingWithError(answerError(error));
        return;
    }

    // Before the files are awaited: the tags stand even when the files request fails.
    tovik::FolderSharing::update(*folders, false, false);
    Items items;
    for (const auto& folder : *folders)
        items.push_back(itemOf(folder));

    try {
        fileRequest.wait();
    } catch (...) {
        observer.finishEnumeratingWithError(answerError(std::current_exception()));
        return;
    }
    items.reserve(items.size() + files->size());
    for (const auto& file : *files)
        items.push_back(itemOf(file));

    observer.didEnumerateItems(std::move(items));
    observer.finishEnumeratingUpToPage(std::nullopt);
}

} // namespace

void FolderEnumerator::enumerateItemsForObserver(
    std::shared_ptr<platform::FileProviderEnumerationObserver> observer, platform::FileProviderPage) {
    auto once = std::make_shared<OnceEnumerationObserver>(std::move(observer));
    startServiceTask(
        scope_, [folderId = folderId_, once](const tovik::TovikAPI& api) { list(api, folderId, *once); },
        [once](std::exception_ptr error) { once->finishEnumeratingWithError(std::move(error)); });
}

void FolderEnumerator::enumerateChangesForObserver(
    std::shared_ptr<platform::FileProviderChangeObserver> observer, platform::FileProviderSyncAnchor anchor) {
    observer->finishEnumeratingChangesUpToSyncAnchor(std::move(anchor), false);
}

void FolderEnumerator::currentSyncAnchorWithCompletionHandler(
    std::function<void(std::optional<platform::FileProviderSyncAnchor>)> completionHandler) {
    completionHandler(platform::FileProviderSyncAnchor{"folder"});
}

} // namespace pandrel
