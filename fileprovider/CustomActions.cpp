/*
 * Runs the file manager's custom actions. perform strips the prefix and starts a service task that
 * either rewrites the keep-on-this-computer selection for every chosen item, or runs one web
 * action on the first chosen item. A keep change loads the folder tree, checks or unchecks each
 * id, saves the selection, then signals the working set and, for "online", evicts the items. A web
 * action either copies a share link or builds a vault URL for the browser; both go to the main
 * thread, where desktop failures are only logged.
 */
#include "fileprovider/CustomActions.h"

#include "fileprovider/ProviderError.h"
#include "fileprovider/ServiceTask.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SyncPrefs.h"
#include "platform/desktop/MainThread.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderManager.h"
#include "platform/log/Log.h"

namespace pandrel {
namespace {

using platform::FileProviderError;
using platform::FileProviderItemIdentifier;
using platform::FileProviderRootContainerItemIdentifier;
using Items = std::vector<FileProviderItemIdentifier>;

// Removes every occurrence of the prefix, not only a leading one, searching again from the same
// position after each erase so that back-to-back copies go too: "com.corvanta.pandrel.action.keep"
// becomes "keep", and a bare "keep" is returned unchanged.
std::string withoutPrefix(std::string action) {
    for (auto at = action.find(CustomActions::prefix); at != std::string::npos;
         at = action.find(CustomActions::prefix, at))
        action.erase(at, CustomActions::prefix.size());
    return action;
}

void applyKeepSelection(const tovik::TovikAPI& api, const Items& items, bool keep,
                        const platform::FileProviderDomain& domain) {
    // The tree is fetched once and passed to every check or uncheck below.
    auto listing = api.folderTree();
    auto selection = tovik::SyncPrefs::selection();
    for (const auto& item : items) {
        // The root container has no vault id of its own, so it is recorded in the selection as
        // SyncPrefs::rootID.
        const std::string id =
            item == FileProviderRootContainerItemIdentifier ? std::string(tovik::SyncPrefs::rootID) : item;
        if (keep)
            selection.check(id, listing.tree);
        else
            selection.uncheck(id, listing.tree);
    }
    // The selection is saved before the working set is signalled, so a change pass the signal
    // prompts sees the saved selection.
    tovik::SyncPrefs::save(selection);
    // The working set's next change pass reports the changed folders; the answers are not awaited.
    auto manager = platform::FileProviderManager::managerForDomain(domain);
    // Without a manager the saved selection stands, nothing is signalled or evicted, and the
    // action still succeeds.
    if (!manager)
        return;
    // Failures of the signal and of each eviction are dropped.
    auto ignore = [](std::exception_ptr) {};
    manager->signalEnumeratorForContainerItemIdentifier(
        platform::FileProviderWorkingSetContainerItemIdentifier, ignore);
    // Only "online" evicts, using the identifiers as the system gave them, the root container's
    // included.
    if (!keep)
        for (const auto& item : items)
            manager->evictItemWithIdentifier(item, ignore);
}

// Runs `work` on the main thread. Whatever the desktop does there (an executor that drops the work,
// a clipboard or browser that throws) is logged and goes no further: the action still succeeds.
void onMainThread(const std::function<void()>& work, const std::string& what) {
    std::string failure;
    try {
        platform::MainThread::run(work);
        // Returning here means only a failure reaches the log line.
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        // Anything thrown that is not a std::exception is still caught, so no throw from the
        // desktop reaches the task.
        failure = "unknown error";
    }
    platform::Log::line("Pandrel action: " + what + " failed: " + failure);
}

void copyToClipboard(const std::string& text) {
    onMainThread(
        [&] {
            auto pasteboard = platform::Pasteboard::general();
            // Clearing first means the pasteboard holds only the link; a throw from either step is
            // logged as "copy".
            pasteboard->clearContents();
            pasteboard->setString(text);
        },
        "copy");
}

// A browser that cannot be opened is only logged.
void openInBrowser(const platform::URL& url) {
    onMainThread(
        [&] {
            // A false result from openURL is logged as 0 and does not fail the action.
            bool opened = platform::Workspace::shared()->openURL(url);
            platform::Log::line("Pandrel action: open " + url.absoluteString() + " -> " +
                                (opened ? "1" : "0"));
        },
        "open " + url.absoluteString());
}

// The link, webfile and versions actions need an item: when the root or no item was chosen, id is
// empty and they fail with noSuchItem.
const std::string& required(const std::optional<std::string>& id) {
    if (!id)
        throw FileProviderError(FileProviderError::Code::noSuchItem);
    return *id;
}

void runWebAction(const tovik::TovikAPI& api, const std::string& action, const std::optional<std::string>& id,
                  const platform::URL& server) {
    // Names are matched exactly after the prefix is gone. invite and webfolder accept an empty id
    // and then open the vault without "fid"; an unknown name throws featureUnsupported, which the
    // task's failure path hands to the completion.
    if (action == "link")
        copyToClipboard(api.folderShareLink(required(id)).absoluteString());
    else if (action == "invite")
        openInBrowser(CustomActions::webVaultURL(server, id, {{"invite", "1"}}));
    else if (action == "webfolder")
        openInBrowser(CustomActions::webVaultURL(server, id, {}));
    else if (action == "webfile")
        openInBrowser(CustomActions::filePage(server, required(id), {}));
    else if (action == "versions")
        openInBrowser(CustomActions::filePage(server, required(id), {{"details", "1"}}));
    else
        throw FileProviderError::featureUnsupported();
}

} // namespace

std::shared_ptr<platform::Progress> CustomActions::perform(const platform::FileProviderDomain& domain,
                                                           const platform::TaskScope& scope,
                                                           const std::string& actionIdentifier,
                                                           const Items& itemIdentifiers,
                                                           Completion completion) {
    const std::string action = withoutPrefix(actionIdentifier);
    // Once guards the completion: the work calls it on success, and the task's failure handler,
    // which also gets finish, calls it with the error.
    Once<std::exception_ptr> finish(std::move(completion));
    // An empty item list still saves the selection unchanged and signals the working set.
    if (action == "keep" || action == "online") {
        startServiceTask(
            scope,
            [finish, itemIdentifiers, keep = action == "keep", domain](const tovik::TovikAPI& api) {
                applyKeepSelection(api, itemIdentifiers, keep, domain);
                finish(nullptr);
            },
            finish);
        // The progress is returned at once and is never updated.
        return std::make_shared<platform::Progress>();
    }
    // Every other action uses only the first item; no items, or the root, leave id empty, meaning
    // the vault's top level.
    const FileProviderItemIdentifier item =
        itemIdentifiers.empty() ? FileProviderRootContainerItemIdentifier : itemIdentifiers.front();
    std::optional<std::string> id;
    if (item != FileProviderRootContainerItemIdentifier)
        id = item;
    startServiceTask(
        scope,
        [finish, action, id, server = tovik::AppConfig::server()](const tovik::TovikAPI& api) {
            runWebAction(api, action, id, server);
            finish(nullptr);
        },
        finish);
    return std::make_shared<platform::Progress>();
}

// Example: id "abc" with extra {invite, 1} gives "vault?fid=abc&invite=1" under the server; "fid"
// always comes before the extras.
platform::URL CustomActions::webVaultURL(const platform::URL& server, const std::optional<std::string>& id,
                                         const platform::URL::QueryItems& extra) {
    platform::URL::QueryItems query;
    if (id)
        query.emplace_back("fid", *id);
    query.insert(query.end(), extra.begin(), extra.end());
    return server.appendingPath("vault").withQuery(query);
}

platform::URL CustomActions::filePage(const platform::URL& server, const std::string& id,
                                      const platform::URL::QueryItems& query) {
    // pathSegment keeps an id holding slashes or other reserved characters inside the one segment.
    return server.appendingPath("vault/file/" + platform::URL::pathSegment(id)).withQuery(query);
}

} // namespace pandrel
