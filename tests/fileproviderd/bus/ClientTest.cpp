/*
 * Exercises the client side against a private bus: DBusDomainRegistry and the managers it hands
 * out. With no service, and with no bus at all, every request fails as providerNotFound. With a
 * ServiceThread present, the framework's static entry points work once a registry is installed.
 * Two further tests check that a registry destroyed mid-request, or inside its own completion,
 * answers once and ends.
 */
#include "platform/fileprovider/DBusDomainRegistry.h"
#include "platform/fileprovider/FileProviderError.h"
#include "tests/fileproviderd/bus/BusHarness.h"
#include "tests/support/TestHome.h"

#include <future>
#include <gtest/gtest.h>

namespace pandrel::test {
namespace {

using platform::DBusDomainRegistry;
using platform::FileProviderError;
using platform::FileProviderManager;

// Every request a program can make, each answered with its error.
std::vector<std::exception_ptr> askEverything(DBusDomainRegistry& registry) {
    // Eight requests, one per entry point, each awaited in turn. The nested ones also check that
    // the value their completion carries is empty.
    const platform::FileProviderDomain vault{"vault", "Pandrel"};
    auto manager = registry.managerForDomain(vault);
    EXPECT_TRUE(manager); // the manager exists; its requests fail
    return {
        await([&](auto done) { registry.addDomain(vault, done); }),
        await([&](auto done) { registry.removeDomain(vault, done); }),
        await([&](auto done) {
            registry.getDomains([done](auto domains, std::exception_ptr e) {
                EXPECT_TRUE(domains.empty());
                done(e);
            });
        }),
        await([&](auto done) { registry.setDomainEnabled("vault", false, done); }),
        await([&](auto done) { registry.performAction("com.corvanta.pandrel.action.keep", {"/a"}, done); }),
        await([&](auto done) { manager->signalEnumeratorForContainerItemIdentifier("f1", done); }),
        await([&](auto done) { manager->evictItemWithIdentifier("f1", done); }),
        await([&](auto done) {
            manager->getUserVisibleURLForItemIdentifier("f1", [done](auto url, std::exception_ptr e) {
                EXPECT_FALSE(url);
                done(e);
            });
        }),
    };
}

void expectProviderNotFound(const std::vector<std::exception_ptr>& errors) {
    for (const auto& e : errors) {
        auto error = FileProviderError::from(e);
        // On an error that is not a FileProviderError, the ASSERT ends only this helper call, not
        // the test.
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->is(FileProviderError::Code::providerNotFound)) << error->what();
    }
}

class ClientTest : public FreshHome {};

TEST_F(ClientTest, WithNoServiceOnTheBusAndNoneToStartEveryRequestFindsNoProvider) {
    // Without activation files the bus cannot start the service, so the name stays unowned.
    PrivateBus bus; // no activation files
    DBusDomainRegistry registry({}, bus.address());
    expectProviderNotFound(askEverything(registry));
}

TEST_F(ClientTest, WithoutABusEveryRequestFindsNoProvider) {
    // A socket path under the test home that nothing listens on.
    DBusDomainRegistry registry({}, "unix:path=" + (TestHome::root() / "no-bus").string());
    expectProviderNotFound(askEverything(registry));
}

TEST_F(ClientTest, InstalledItAnswersTheFrameworksStaticRequests) {
    PrivateBus bus;
    FakeDomainHost host;
    ServiceThread service(host, bus.address());
    ASSERT_TRUE(service.waitReady());
    // install makes this registry the one that the static calls below use.
    FileProviderManager::install(
        std::make_shared<DBusDomainRegistry>(DBusDomainRegistry::Executor{}, bus.address()));

    EXPECT_FALSE(await([](auto done) { FileProviderManager::addDomain({"vault", "Pandrel"}, done); }));
    std::vector<platform::FileProviderDomain> listed;
    EXPECT_FALSE(await([&](auto done) {
        FileProviderManager::getDomainsWithCompletionHandler(
            [&listed, done](auto domains, std::exception_ptr e) {
                listed = std::move(domains);
                done(e);
            });
    }));
    EXPECT_EQ(listed, (std::vector<platform::FileProviderDomain>{{"vault", "Pandrel", true}}));
    auto manager = FileProviderManager::managerForDomain({"vault", "Pandrel"});
    ASSERT_TRUE(manager);
    EXPECT_FALSE(await([&](auto done) { manager->evictItemWithIdentifier("f1", done); }));
    EXPECT_FALSE(await([](auto done) { FileProviderManager::removeDomain({"vault", "Pandrel"}, done); }));
    // Uninstalled before the test's bus and service go away, so the global registry does not
    // outlive them.
    FileProviderManager::install(nullptr);
    // Adding, listing and removing domains are handled by the service alone; only the eviction
    // reaches the host as a call.
    EXPECT_EQ(host.calls(), std::vector<std::string>{"evictItem vault f1"});
}

TEST_F(ClientTest, ARequestStillOnItsWayWhenTheClientGoesIsAnsweredOnce) {
    PrivateBus bus;
    FakeDomainHost host;
    // hold keeps the host's completion, so the eviction stays open on the service.
    host.setAnswer(FakeDomainHost::Answer::hold);
    ServiceThread service(host, bus.address());
    ASSERT_TRUE(service.waitReady());
    QueueExecutor queue;
    auto registry = std::make_unique<DBusDomainRegistry>(queue.executor(), bus.address());
    ASSERT_FALSE(await([&](auto done) { registry->addDomain({"vault", "Pandrel"}, done); }));

    std::atomic<int> answers{0};
    std::exception_ptr error;
    registry->managerForDomain({"vault", "Pandrel"})
        ->evictItemWithIdentifier("f1", [&](std::exception_ptr e) {
            error = e;
            ++answers;
        });
    // Waits until the host has seen the eviction, so the reset below happens while the request is
    // in flight.
    auto deadline = std::chrono::steady_clock::now() + busWait;
    while (host.calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Destroying the registry answers the pending request itself, as providerNotFound, through the
    // queue executor.
    registry.reset();
    queue.drain();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(FileProviderError::from(error)->is(FileProviderError::Code::providerNotFound));
    host.completeHeld(); // the service's late answer goes nowhere
    queue.drain();
    // Still one: the service's late answer does not reach the completion a second time.
    EXPECT_EQ(answers, 1);
}

TEST_F(ClientTest, AClientDroppedInItsOwnCompletionEndsCleanly) {
    PrivateBus bus;
    auto registry = std::make_shared<DBusDomainRegistry>(DBusDomainRegistry::Executor{}, bus.address());
    std::promise<void> done;
    // The completion holds the last reference, so the registry is destroyed from inside its own
    // completion. With no service on the bus the request fails, but the completion still runs.
    registry->getDomains([&done, keep = registry](auto, std::exception_ptr) mutable {
        keep.reset(); // the last owner, on the client's own thread
        done.set_value();
    });
    registry.reset();
    // Passes only if that completion ran and returned within busWait.
    EXPECT_EQ(done.get_future().wait_for(busWait), std::future_status::ready);
}

} // namespace
} // namespace pandrel::test
