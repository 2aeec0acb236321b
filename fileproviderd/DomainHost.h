#pragma once

#include "platform/fileprovider/FileProviderDomain.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::fileproviderd {

// What the daemon's bus service asks of the domains it serves: the mounts and the extensions loaded
// for them. The bus service keeps the list of domains and their userEnabled; the host serves
// exactly what `apply` last gave it. Calls come on the daemon's main thread (the default GLib main
// context), must not block it, and answer through their completion exactly once, from any thread.
// Errors are platform::FileProviderErrors as std::exception_ptr.
class DomainHost {
public:
    using Completion = std::function<void(std::exception_ptr)>;
    using PathCompletion = std::function<void(std::optional<std::string>, std::exception_ptr)>;

    virtual ~DomainHost() = default;

    // The domains as they stand now, at start and after every change: mount each enabled one that is
    // not mounted; unmount and invalidate every other one that is.
    virtual void apply(const std::vector<FileProviderDomain>& domains) = 0;

    // The container's enumerator has news: for the working set, run a change pass soon.
    virtual void signalEnumerator(const std::string& domain, const std::string& container,
                                  Completion completion) = 0;
    // Drop the local contents of the item (of a folder: of everything below it).
    virtual void evictItem(const std::string& domain, const std::string& item, Completion completion) = 0;
    // The absolute path where the user finds the item (the root container: the mount point).
    virtual void userVisiblePath(const std::string& domain, const std::string& item,
                                 PathCompletion completion) = 0;
    // Runs the custom action (its full identifier) on the items at these absolute paths, which
    // must all lie in one mounted domain.
    virtual void performAction(const std::string& actionIdentifier, const std::vector<std::string>& paths,
                               Completion completion) = 0;
};

struct MountSettings;

// The host of the running daemon: the mounts of the enabled domains, with MountSettings::standard().
std::unique_ptr<DomainHost> makeMountHost();
// The same with other settings (tests, benchmarks).
std::unique_ptr<DomainHost> makeMountHost(MountSettings settings);

} // namespace platform::fileproviderd
