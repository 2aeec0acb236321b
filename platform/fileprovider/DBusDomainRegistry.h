#pragma once

#include "platform/fileprovider/DomainBusClient.h"
#include "platform/fileprovider/FileProviderManager.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The file-provider service's client: the domain manager of the programs, over the session bus
// (DomainBusProtocol). Install it with FileProviderManager::install. Every completion runs once,
// through the executor; errors are FileProviderErrors, providerNotFound when no service answers
// and the bus cannot start one.
class DBusDomainRegistry : public FileProviderManager::Registry {
public:
    using Executor = DomainBusClient::Executor;

    explicit DBusDomainRegistry(Executor executor = {}, std::optional<std::string> busAddress = std::nullopt);

    void addDomain(const FileProviderDomain& domain,
                   FileProviderManager::Completion completionHandler) override;
    void removeDomain(const FileProviderDomain& domain,
                      FileProviderManager::Completion completionHandler) override;
    void getDomains(FileProviderManager::DomainsCompletion completionHandler) override;
    // A manager for any domain; its requests fail with providerNotFound while the service does not
    // know the domain, and with domainDisabled while the user has switched it off.
    std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) override;

    // The user's switch of a domain, as the system's settings turn it.
    void setDomainEnabled(const std::string& identifier, bool enabled,
                          FileProviderManager::Completion completionHandler);
    // Runs a custom action (its full identifier) on the items at these absolute paths, which lie in
    // one domain's location.
    void performAction(const std::string& actionIdentifier, const std::vector<std::filesystem::path>& paths,
                       FileProviderManager::Completion completionHandler);

private:
    std::shared_ptr<DomainBusClient> client_;
};

} // namespace platform
