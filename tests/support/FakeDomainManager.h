#pragma once

#include "platform/fileprovider/FileProviderManager.h"
#include "tests/support/Recorder.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pandrel::test {

// The file-provider service as the programs see it, in memory: it keeps the added domains, hands
// out itself as every domain's manager, records each call and answers it at once on the calling
// thread. calls() holds "addDomain <id>", "removeDomain <id>", "getDomains", "managerForDomain <id>",
// "signalEnumeratorForContainerItemIdentifier <id>", "evictItemWithIdentifier <id>" and
// "getUserVisibleURLForItemIdentifier <id>". Use it through InstalledDomainManager.
class FakeDomainManager : public platform::FileProviderManager,
                          public platform::FileProviderManager::Registry,
                          public std::enable_shared_from_this<FakeDomainManager>,
                          public Recorder {
public:
    // Registry
    void addDomain(const platform::FileProviderDomain& domain, Completion completionHandler) override;
    void removeDomain(const platform::FileProviderDomain& domain, Completion completionHandler) override;
    void getDomains(DomainsCompletion completionHandler) override;
    std::shared_ptr<platform::FileProviderManager>
    managerForDomain(const platform::FileProviderDomain& domain) override;

    // FileProviderManager
    void signalEnumeratorForContainerItemIdentifier(const platform::FileProviderItemIdentifier& container,
                                                    Completion completionHandler) override;
    void evictItemWithIdentifier(const platform::FileProviderItemIdentifier& identifier,
                                 Completion completionHandler) override;
    void getUserVisibleURLForItemIdentifier(const platform::FileProviderItemIdentifier& identifier,
                                            URLCompletion completionHandler) override;

    // What the test sets up: the domains the service knows (userEnabled included), whether it gives
    // a manager, the URL it answers, and the error that every call of one name (the first word in
    // calls(), such as "evictItemWithIdentifier") completes with (nullptr: none again).
    void setDomains(std::vector<platform::FileProviderDomain> domains);
    void setGivesManager(bool gives);
    void setUserVisibleURL(std::optional<platform::URL> url);
    void setError(const std::string& call, std::exception_ptr error);

    std::vector<platform::FileProviderDomain> domains() const;
    // The containers signalled and the items evicted, in order, failed requests included.
    std::vector<platform::FileProviderItemIdentifier> signalled() const;
    std::vector<platform::FileProviderItemIdentifier> evicted() const;
    // The argument of every call of that name, in order.
    std::vector<std::string> arguments(const std::string& call) const;

private:
    // Records the call and gives the error set for it; `change` runs, under the lock, only when
    // there is none.
    std::exception_ptr answer(
        const std::string& call, const std::string& argument, const std::function<void()>& change = [] {});

    std::vector<platform::FileProviderDomain> domains_;
    std::map<std::string, std::exception_ptr> errors_;
    std::optional<platform::URL> url_;
    bool givesManager_ = true;
};

// Installs a new FakeDomainManager as the process's file-provider service while it lives.
class InstalledDomainManager {
public:
    InstalledDomainManager();
    ~InstalledDomainManager();
    InstalledDomainManager(const InstalledDomainManager&) = delete;
    InstalledDomainManager& operator=(const InstalledDomainManager&) = delete;

    FakeDomainManager* operator->() const { return fake_.get(); }
    FakeDomainManager& operator*() const { return *fake_; }

private:
    std::shared_ptr<FakeDomainManager> fake_;
};

} // namespace pandrel::test
