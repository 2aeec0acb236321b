/*
 * An in-memory file-provider service for tests. Every Registry and FileProviderManager call goes
 * through answer, which logs the call through Recorder and applies its effect only when no error
 * is set for that call name. The completion then runs at once on the calling thread with that
 * error or null. The setters and accessors use the same locked helper, so tests and code under
 * test share one state. InstalledDomainManager installs the fake as the process's service while it
 * lives.
 */
#include "tests/support/FakeDomainManager.h"

#include <algorithm>

namespace pandrel::test {

// Errors are looked up by call name only, so one setError covers every argument. An entry set to
// nullptr counts as no error.
std::exception_ptr FakeDomainManager::answer(const std::string& call, const std::string& argument,
                                             const std::function<void()>& change) {
    std::exception_ptr error;
    // Calls without an argument are logged by name alone, for example "getDomains".
    record(argument.empty() ? call : call + " " + argument, false, [&] {
        if (auto it = errors_.find(call); it != errors_.end() && it->second)
            error = it->second;
        else
            change();
    });
    return error;
}

void FakeDomainManager::addDomain(const platform::FileProviderDomain& domain, Completion completionHandler) {
    // The completion runs only after answer has returned, outside the recorded step.
    completionHandler(answer("addDomain", domain.identifier, [&] {
        // Any domain with the same identifier is dropped first, so adding twice keeps one entry,
        // now at the end.
        std::erase_if(domains_, [&](const auto& d) { return d.identifier == domain.identifier; });
        domains_.push_back(domain);
    }));
}

void FakeDomainManager::removeDomain(const platform::FileProviderDomain& domain,
                                     Completion completionHandler) {
    completionHandler(answer("removeDomain", domain.identifier, [&] {
        // Removing an identifier that is not present changes nothing and still completes without
        // error.
        std::erase_if(domains_, [&](const auto& d) { return d.identifier == domain.identifier; });
    }));
}

void FakeDomainManager::getDomains(DomainsCompletion completionHandler) {
    std::vector<platform::FileProviderDomain> found;
    // When an error is set, the list stays empty and the completion gets that error.
    auto error = answer("getDomains", "", [&] { found = domains_; });
    completionHandler(std::move(found), error);
}

std::shared_ptr<platform::FileProviderManager>
FakeDomainManager::managerForDomain(const platform::FileProviderDomain& domain) {
    bool gives = false;
    // When an error is set, gives stays false and no manager is returned.
    answer("managerForDomain", domain.identifier, [&] { gives = givesManager_; });
    // shared_from_this requires the fake to be owned by a shared_ptr, as InstalledDomainManager
    // arranges.
    return gives ? shared_from_this() : nullptr;
}

void FakeDomainManager::signalEnumeratorForContainerItemIdentifier(
    const platform::FileProviderItemIdentifier& container, Completion completionHandler) {
    // Nothing changes here; the call is only recorded, so failed requests show up in signalled()
    // as well.
    completionHandler(answer("signalEnumeratorForContainerItemIdentifier", container));
}

void FakeDomainManager::evictItemWithIdentifier(const platform::FileProviderItemIdentifier& identifier,
                                                Completion completionHandler) {
    completionHandler(answer("evictItemWithIdentifier", identifier));
}

void FakeDomainManager::getUserVisibleURLForItemIdentifier(
    const platform::FileProviderItemIdentifier& identifier, URLCompletion completionHandler) {
    std::optional<platform::URL> url;
    // When an error is set, the completion gets no URL.
    auto error = answer("getUserVisibleURLForItemIdentifier", identifier, [&] { url = url_; });
    completionHandler(std::move(url), error);
}

void FakeDomainManager::setDomains(std::vector<platform::FileProviderDomain> domains) {
    locked([&] { domains_ = std::move(domains); });
}

void FakeDomainManager::setGivesManager(bool gives) {
    locked([&] { givesManager_ = gives; });
}

void FakeDomainManager::setUserVisibleURL(std::optional<platform::URL> url) {
    locked([&] { url_ = std::move(url); });
}

void FakeDomainManager::setError(const std::string& call, std::exception_ptr error) {
    locked([&] { errors_[call] = std::move(error); });
}

std::vector<platform::FileProviderDomain> FakeDomainManager::domains() const {
    return locked([&] { return domains_; });
}

std::vector<std::string> FakeDomainManager::arguments(const std::string& call) const {
    std::vector<std::string> found;
    // The trailing space keeps calls logged without an argument out of the result, and keeps names
    // that merely start with the same word from matching.
    const std::string prefix = call + " ";
    for (const auto& entry : calls())
        if (entry.starts_with(prefix))
            found.push_back(entry.substr(prefix.size()));
    return found;
}

std::vector<platform::FileProviderItemIdentifier> FakeDomainManager::signalled() const {
    return arguments("signalEnumeratorForContainerItemIdentifier");
}

std::vector<platform::FileProviderItemIdentifier> FakeDomainManager::evicted() const {
    return arguments("evictItemWithIdentifier");
}

InstalledDomainManager::InstalledDomainManager() : fake_(std::make_shared<FakeDomainManager>()) {
    platform::FileProviderManager::install(fake_);
}

InstalledDomainManager::~InstalledDomainManager() {
    platform::FileProviderManager::install(nullptr);
}

} // namespace pandrel::test
