#include "fileprovider/WorkingSetEnumerator.h"

#include "fileprovider/ChangePass.h"
#include "fileprovider/FileProviderItem.h"
#include "fileprovider/OnceObservers.h"
#include "fileprovider/ServiceTask.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/AppConfig.h"
#include "kit/model/ChangePage.h"
#include "platform/text/UTF8.h"

namespace pandrel {
namespace {

using platform::FileProviderPage;

// One page of the feed as items. The system asks again from each page handed back, so a first
// enumeration goes through the whole feed; the cursor at its end is stored.
void itemPass(const tovik::TovikAPI& api, const std::optional<std::string>& cursor,
              platform::FileProviderEnumerationObserver& observer) {
    tovik::ChangePage page;
    try {
        page = api.changes(cursor, WorkingSetEnumerator::pageSize);
    } catch (...) {
        observer.finishEnumeratingWithError(answerError(std::current_exception()));
        return;
    }
    std::vector<std::shared_ptr<platform::FileProviderItemProtocol>> items;
    for (auto& item : page.items)
        if (!item.trashed)
            items.push_back(std::make_shared<FileProviderItem>(std::move(item)));
    observer.didEnumerateItems(std::move(items));
    if (page.hasMore) {
        observer.finishEnumeratingUpToPage(FileProviderPage{page.cursor});
        return;
    }
    // Stored before the end is told, so that the system, which asks for the current anchor as soon
    // as the enumeration ends, gets this cursor and not the one before it.
    tovik::AppConfig::shared()->setObject(page.cursor, WorkingSetEnumerator::cursorKey);
    observer.finishEnumeratingUpToPage(std::nullopt);
}

} // namespace

std::optional<std::string> WorkingSetEnumerator::cursor(const FileProviderPage& page) {
    if (page.bytes.empty() || page == FileProviderPage::initialPageSortedByName() ||
        page == FileProviderPage::initialPageSortedByDate())
        return std::nullopt;
    return platform::text::decodeUTF8(page.bytes);
}

std::optional<std::string> WorkingSetEnumerator::cursor(const platform::FileProviderSyncAnchor& anchor) {
    auto text = platform::text::decodeUTF8(anchor.bytes);
    if (text.empty())
        return std::nullopt;
    return text;
}

void WorkingSetEnumerator::enumerateItemsForObserver(
    std::shared_ptr<platform::FileProviderEnumerationObserver> observer, FileProviderPage page) {
    auto once = std::make_shared<OnceEnumerationObserver>(std::move(observer));
    startServiceTask(
        scope_, [start = cursor(page), once](const tovik::TovikAPI& api) { itemPass(api, start, *once); },
        [once](std::exception_ptr error) { once->finishEnumeratingWithError(std::move(error)); });
}

void WorkingSetEnumerator::enumerateChangesForObserver(
    std::shared_ptr<platform::FileProviderChangeObserver> observer, platform::FileProviderSyncAnchor anchor) {
    auto once = std::make_shared<OnceChangeObserver>(std::move(observer));
    startServiceTask(
        scope_,
        [start = cursor(anchor), once](const tovik::TovikAPI& api) { ChangePass(api, once).run(start); },
        [once](std::exception_ptr error) { once->finishEnumeratingWithError(std::move(error)); });
}

void WorkingSetEnumerator::currentSyncAnchorWithCompletionHandler(
    std::function<void(std::optional<platform::FileProviderSyncAnchor>)> completionHandler) {
    auto stored = tovik::AppConfig::shared()->stringForKey(cursorKey);
    if (!stored) {
        completionHandler(std::nullopt);
        return;
    }
    completionHandler(platform::FileProviderSyncAnchor{std::move(*stored)});
}

} // namespace pandrel
