#pragma once

#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/url/URL.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// How a program steers the system's file-provider service: the static members add, remove and
// list domains; an instance, from managerForDomain, acts on one domain. Completion handlers run
// once, on threads of the service's choosing; errors are FileProviderErrors as std::exception_ptr.
class FileProviderManager {
public:
    using Completion = std::function<void(std::exception_ptr)>;
    using DomainsCompletion = std::function<void(std::vector<FileProviderDomain>, std::exception_ptr)>;
    using URLCompletion = std::function<void(std::optional<URL>, std::exception_ptr)>;

    virtual ~FileProviderManager() = default;

    // The system soon asks the container's enumerator for its changes.
    virtual void
    signalEnumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& containerItemIdentifier,
                                               Completion completionHandler) = 0;
    // The system drops the item's local contents (a folder's: everything below it).
    virtual void evictItemWithIdentifier(const FileProviderItemIdentifier& itemIdentifier,
                                         Completion completionHandler) = 0;
    // Where the user finds the item in the file system.
    virtual void getUserVisibleURLForItemIdentifier(const FileProviderItemIdentifier& itemIdentifier,
                                                    URLCompletion completionHandler) = 0;

    static void addDomain(const FileProviderDomain& domain, Completion completionHandler);
    static void removeDomain(const FileProviderDomain& domain, Completion completionHandler);
    // Every domain of this program, with the system's userEnabled.
    static void getDomainsWithCompletionHandler(DomainsCompletion completionHandler);
    // The manager of a domain; nullptr when the service cannot give one.
    static std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain);

    // What answers the static members: the client of the file-provider service, or a fake in tests.
    class Registry {
    public:
        virtual ~Registry() = default;
        virtual void addDomain(const FileProviderDomain& domain, Completion completionHandler) = 0;
        virtual void removeDomain(const FileProviderDomain& domain, Completion completionHandler) = 0;
        virtual void getDomains(DomainsCompletion completionHandler) = 0;
        virtual std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) = 0;
    };
    // Installs the registry for this process; nullptr removes it. With none installed, the static
    // members answer at once with FileProviderError::Code::providerNotFound and managerForDomain
    // gives nullptr.
    static void install(std::shared_ptr<Registry> registry);
};

} // namespace platform
