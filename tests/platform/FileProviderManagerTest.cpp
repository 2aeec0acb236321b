/*
 * Tests FileProviderManager's static requests, which go to an installed domain-manager service and
 * fail with providerNotFound when none is installed. InstalledDomainManager provides a fake
 * service for the test. The test sets its domains, its per-method errors and whether it gives a
 * manager, and the service records each signal and eviction. The last test checks the recording
 * observers when they are fed from another thread.
 */
#include "platform/fileprovider/FileProviderManager.h"

#include "platform/fileprovider/FileProviderError.h"
#include "tests/support/FakeDomainManager.h"
#include "tests/support/RecordingChangeObserver.h"
#include "tests/support/RecordingEnumerationObserver.h"

#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

using pandrel::test::InstalledDomainManager;

const FileProviderDomain vault{"vault", "Pandrel"};

TEST(FileProviderManagerTest, WithoutAServiceEveryRequestFailsAndThereIsNoManager) {
    std::vector<std::exception_ptr> errors;
    // With no service, both completion handlers have already run when the calls return, because
    // the errors are counted straight afterwards.
    FileProviderManager::addDomain(vault, [&](std::exception_ptr e) { errors.push_back(e); });
    FileProviderManager::getDomainsWithCompletionHandler(
        [&](std::vector<FileProviderDomain> domains, std::exception_ptr e) {
            EXPECT_TRUE(domains.empty());
            errors.push_back(e);
        });
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors)
        EXPECT_TRUE(FileProviderError::from(e)->is(FileProviderError::Code::providerNotFound));
    EXPECT_EQ(FileProviderManager::managerForDomain(vault), nullptr);
}

TEST(FileProviderManagerTest, TheInstalledServiceAnswersAndRecordsEveryRequest) {
    InstalledDomainManager service;
    service->setDomains({{"other", "Other", false}});
    // Only evictItemWithIdentifier is set to fail; every other call on the manager succeeds.
    service->setError("evictItemWithIdentifier",
                      std::make_exception_ptr(FileProviderError(FileProviderError::Code::nonEvictable)));

    FileProviderManager::addDomain(vault, [](std::exception_ptr e) { EXPECT_FALSE(e); });
    std::vector<FileProviderDomain> listed;
    FileProviderManager::getDomainsWithCompletionHandler(
        [&](std::vector<FileProviderDomain> domains, std::exception_ptr) { listed = std::move(domains); });
    // The added domain is listed after the domain that was preset on the service.
    EXPECT_EQ(listed, (std::vector<FileProviderDomain>{{"other", "Other", false}, vault}));

    auto manager = FileProviderManager::managerForDomain(vault);
    ASSERT_TRUE(manager);
    manager->signalEnumeratorForContainerItemIdentifier(FileProviderWorkingSetContainerItemIdentifier,
                                                        [](std::exception_ptr e) { EXPECT_FALSE(e); });
    std::exception_ptr evictError;
    manager->evictItemWithIdentifier("f1", [&](std::exception_ptr e) { evictError = e; });
    EXPECT_TRUE(FileProviderError::from(evictError));
    // The service records the eviction even though it answered with an error.
    EXPECT_EQ(service->signalled(),
              std::vector<FileProviderItemIdentifier>{FileProviderWorkingSetContainerItemIdentifier});
    EXPECT_EQ(service->evicted(), std::vector<FileProviderItemIdentifier>{"f1"});

    // Once the service stops giving managers, managerForDomain returns null even for a domain that
    // was added.
    service->setGivesManager(false);
    EXPECT_EQ(FileProviderManager::managerForDomain(vault), nullptr);
    FileProviderManager::removeDomain(vault, [](std::exception_ptr e) { EXPECT_FALSE(e); });
    // Removing vault leaves only the preset domain.
    EXPECT_EQ(service->domains().size(), 1u);
}

TEST(RecordingObserverTest, WaitsForAFinishFromAnotherThread) {
    auto items = std::make_shared<pandrel::test::RecordingEnumerationObserver>();
    auto changes = std::make_shared<pandrel::test::RecordingChangeObserver>();
    // The jthread joins only when the test ends, so the two waits below are what order the checks
    // after the worker's calls.
    std::jthread worker([&] {
        items->didEnumerateItems({});
        items->finishEnumeratingUpToPage(FileProviderPage{"next"});
        changes->didDeleteItemsWithIdentifiers({"a", "b"});
        changes->finishEnumeratingWithError(
            std::make_exception_ptr(FileProviderError(FileProviderError::Code::syncAnchorExpired)));
    });
    ASSERT_TRUE(items->waitUntilFinished());
    ASSERT_TRUE(changes->waitUntilFinished());
    EXPECT_EQ(items->calls(), (std::vector<std::string>{"didEnumerateItems", "finishEnumeratingUpToPage"}));
    EXPECT_EQ(items->nextPage(), FileProviderPage{"next"});
    EXPECT_EQ(changes->deletionBatches(), (std::vector<std::vector<FileProviderItemIdentifier>>{{"a", "b"}}));
    EXPECT_TRUE(changes->fileProviderError()->is(FileProviderError::Code::syncAnchorExpired));
    // A change enumeration that finished with an error gives no anchor.
    EXPECT_FALSE(changes->anchor());
}

} // namespace
} // namespace platform
