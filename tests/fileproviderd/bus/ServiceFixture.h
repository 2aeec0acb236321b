#pragma once

#include "platform/fileprovider/DBusDomainRegistry.h"
#include "platform/fileprovider/FileProviderError.h"
#include "tests/fileproviderd/bus/BusHarness.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace pandrel::test {

// A private bus with the service on it, a fake host behind the service, and a client whose
// completions run on a queue of their own.
class ServiceFixture : public FreshHome {
protected:
    void SetUp() override {
        FreshHome::SetUp();
        startService();
    }

    void startService() {
        service = std::make_unique<ServiceThread>(host, bus.address());
        ASSERT_TRUE(service->waitReady());
    }
    // The daemon stopped and started again, with a host of its own.
    void restartService(FakeDomainHost& newHost) {
        service.reset();
        service = std::make_unique<ServiceThread>(newHost, bus.address());
        ASSERT_TRUE(service->waitReady());
    }

    std::exception_ptr add(const std::string& identifier, const std::string& displayName) {
        return await([&](auto done) { registry->addDomain({identifier, displayName}, done); });
    }
    std::exception_ptr remove(const std::string& identifier) {
        return await([&](auto done) { registry->removeDomain({identifier, ""}, done); });
    }
    std::exception_ptr setEnabled(const std::string& identifier, bool enabled) {
        return await([&](auto done) { registry->setDomainEnabled(identifier, enabled, done); });
    }
    std::vector<platform::FileProviderDomain> list() {
        std::vector<platform::FileProviderDomain> domains;
        auto error = await([&](auto done) {
            registry->getDomains([&domains, done](auto listed, std::exception_ptr e) {
                domains = std::move(listed);
                done(e);
            });
        });
        EXPECT_FALSE(error);
        return domains;
    }
    std::shared_ptr<platform::FileProviderManager> manager(const std::string& domain = "vault") {
        return registry->managerForDomain({domain, "Pandrel"});
    }

    PrivateBus bus;
    FakeDomainHost host;
    std::unique_ptr<ServiceThread> service;
    QueueExecutor queue;
    std::shared_ptr<platform::DBusDomainRegistry> registry =
        std::make_shared<platform::DBusDomainRegistry>(queue.executor(), bus.address());
};

// The FileProviderError an answer carries, for comparisons; nullopt for success or any other error.
inline std::optional<platform::FileProviderError> errorOf(const std::exception_ptr& e) {
    return platform::FileProviderError::from(e);
}
inline platform::FileProviderError code(platform::FileProviderError::Code c) {
    return platform::FileProviderError(c);
}

} // namespace pandrel::test
