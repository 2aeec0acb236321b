/*
 * Passes the static FileProviderManager calls to the one Registry that install sets for the
 * process. Each call copies the shared_ptr under installMutex and then calls the registry with the
 * lock released. An install or removal made meanwhile therefore cannot destroy the registry
 * mid-call. With none installed, the handler gets providerNotFound at once, on the caller's
 * thread.
 */
#include "platform/fileprovider/FileProviderManager.h"

#include "platform/fileprovider/FileProviderError.h"

#include <mutex>

namespace platform {
namespace {

std::mutex installMutex;
// A function-local static is built on first use, and install and registry touch it only while
// holding installMutex.
std::shared_ptr<FileProviderManager::Registry>& installed() {
    static std::shared_ptr<FileProviderManager::Registry> registry;
    return registry;
}

// The installed registry, held for the length of one call so that an install meanwhile is safe.
std::shared_ptr<FileProviderManager::Registry> registry() {
    std::lock_guard lock(installMutex);
    return installed();
}

std::exception_ptr providerNotFound() {
    return std::make_exception_ptr(FileProviderError(FileProviderError::Code::providerNotFound));
}

} // namespace

void FileProviderManager::addDomain(const FileProviderDomain& domain, Completion completionHandler) {
    // The handler is moved only in the branch that hands it on, so the else branch can still call
    // it.
    if (auto r = registry())
        r->addDomain(domain, std::move(completionHandler));
    else
        completionHandler(providerNotFound());
}

void FileProviderManager::removeDomain(const FileProviderDomain& domain, Completion completionHandler) {
    if (auto r = registry())
        r->removeDomain(domain, std::move(completionHandler));
    else
        completionHandler(providerNotFound());
}

void FileProviderManager::getDomainsWithCompletionHandler(DomainsCompletion completionHandler) {
    if (auto r = registry())
        r->getDomains(std::move(completionHandler));
    else
        completionHandler({}, providerNotFound());
}

std::shared_ptr<FileProviderManager> FileProviderManager::managerForDomain(const FileProviderDomain& domain) {
    auto r = registry();
    return r ? r->managerForDomain(domain) : nullptr;
}

void FileProviderManager::install(std::shared_ptr<Registry> registry) {
    std::lock_guard lock(installMutex);
    installed() = std::move(registry);
}

} // namespace platform
