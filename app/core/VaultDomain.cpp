/*
 * Steers the file-provider domain "vault" through platform::FileProviderManager. Most calls hand
 * the manager a completion and return at once, while isEnabled and userVisibleRootURL block on a
 * std::promise until their completion delivers. Work meant for the program is queued onto the
 * application object's thread. Errors reach the log or standard output as text from describe.
 * Operations that need the domain's manager return without effect when managerForDomain gives
 * none.
 */
#include "app/core/VaultDomain.h"

#include "app/core/FileManager.h"
#include "kit/model/SyncPrefs.h"
#include "platform/fileprovider/FileProviderManager.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <cstdio>
#include <future>

namespace pandrel {
namespace {

using platform::FileProviderManager;

// Runs `work` on the main thread, later, unless the application is gone by then.
void onMainThread(std::function<void()> work) {
    // With no application object the work is dropped, not run; otherwise it runs when the main
    // event loop handles the queued call.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Calls `start` with a function that delivers the answer, from any thread, and waits for it.
template <class T, class Start>
T waitFor(Start start) {
    // The promise is shared because the delivering function may outlive this frame; get blocks
    // until a value is set, so a completion that never runs blocks the caller forever.
    auto answer = std::make_shared<std::promise<T>>();
    auto answered = answer->get_future();
    start([answer](T value) { answer->set_value(std::move(value)); });
    return answered.get();
}

} // namespace

platform::FileProviderDomain vaultDomain() {
    return {"vault", "Pandrel"};
}

bool isEnabled() {
    using Domains = std::vector<platform::FileProviderDomain>;
    // A listing error is ignored: the list delivered alongside it is searched, and an empty list
    // makes the answer true.
    auto domains = waitFor<Domains>([](auto deliver) {
        FileProviderManager::getDomainsWithCompletionHandler(
            [deliver](Domains listed, std::exception_ptr) { deliver(std::move(listed)); });
    });
    for (const auto& domain : domains)
        if (domain.identifier == vaultDomain().identifier)
            return domain.userEnabled;
    return true;
}

std::optional<platform::URL> userVisibleRootURL() {
    auto manager = FileProviderManager::managerForDomain(vaultDomain());
    if (!manager)
        return std::nullopt;
    return waitFor<std::optional<platform::URL>>([&](auto deliver) {
        manager->getUserVisibleURLForItemIdentifier(
            platform::FileProviderRootContainerItemIdentifier,
            [deliver](std::optional<platform::URL> url, std::exception_ptr error) {
                // An error wins over any URL delivered with it.
                deliver(error ? std::nullopt : std::move(url));
            });
    });
}

void addVaultDomain(std::function<void()> completion) {
    FileProviderManager::addDomain(vaultDomain(),
                                   [completion = std::move(completion)](std::exception_ptr error) {
                                       domainAdded(std::move(error), completion);
                                   });
}

void domainAdded(std::exception_ptr error, std::function<void()> action) {
    platform::Log::line("Pandrel: File Provider domain added, error: " + describe(error));
    // The action is queued even when error is set, so a caller's completion runs after a failed
    // add too.
    if (action)
        onMainThread(std::move(action));
}

void removeVaultDomain() {
    FileProviderManager::removeDomain(vaultDomain(), [](std::exception_ptr) {});
}

void signalWorkingSet() {
    if (auto manager = FileProviderManager::managerForDomain(vaultDomain()))
        manager->signalEnumeratorForContainerItemIdentifier(
            platform::FileProviderWorkingSetContainerItemIdentifier, [](std::exception_ptr) {});
}

void signalAndEvict(const tovik::SyncSelection::IDs& folderIDs) {
    auto manager = FileProviderManager::managerForDomain(vaultDomain());
    if (!manager)
        return;
    manager->signalEnumeratorForContainerItemIdentifier(
        platform::FileProviderWorkingSetContainerItemIdentifier, [](std::exception_ptr) {});
    for (const auto& id : folderIDs)
        manager->evictItemWithIdentifier(
            id == tovik::SyncPrefs::rootID ? platform::FileProviderRootContainerItemIdentifier : id,
            [](std::exception_ptr) {});
}

void openVaultInFinder() {
    auto manager = FileProviderManager::managerForDomain(vaultDomain());
    if (!manager)
        return;
    manager->getUserVisibleURLForItemIdentifier(
        platform::FileProviderRootContainerItemIdentifier,
        [](std::optional<platform::URL> url, std::exception_ptr error) {
            // A missing URL or an error goes to standard output, flushed at once; only a URL with
            // no error is revealed, and that happens on the main thread.
            if (!url || error) {
                std::string line = "Vault URL: " + describe(error) + "\n";
                std::fputs(line.c_str(), stdout);
                std::fflush(stdout);
                return;
            }
            onMainThread([url = *url] { revealInFinder(url); });
        });
}

std::string describe(const std::exception_ptr& error) {
    // No error gives the word nil, which the log line of domainAdded shows on success.
    if (!error)
        return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace pandrel
