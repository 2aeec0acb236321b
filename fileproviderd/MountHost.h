#pragma once

#include "fileproviderd/DomainHost.h"
#include "fileproviderd/DomainMount.h"
#include "fileproviderd/MountSettings.h"
#include "fileproviderd/ProviderModule.h"
#include "fileproviderd/WorkQueue.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::fileproviderd {

// The domain host of the daemon: a DomainMount for each enabled domain. Mounting and unmounting
// run in order on a thread of their own, and the calls that wait for the provider or the file
// system on a few others, so that no call blocks the daemon's main thread. Also the domain
// manager the plug-in is lent: it reaches this host directly rather than through the bus.
class MountHost : public DomainHost {
public:
    explicit MountHost(MountSettings settings);
    ~MountHost() override;

    void apply(const std::vector<FileProviderDomain>& domains) override;
    void signalEnumerator(const std::string& domain, const std::string& container,
                          Completion completion) override;
    void evictItem(const std::string& domain, const std::string& item, Completion completion) override;
    void userVisiblePath(const std::string& domain, const std::string& item,
                         PathCompletion completion) override;
    void performAction(const std::string& actionIdentifier, const std::vector<std::string>& paths,
                       Completion completion) override;

    // The domains as last applied.
    std::vector<FileProviderDomain> domains();
    // The mount of a domain, once it is up (tests).
    std::shared_ptr<DomainMount> mount(const std::string& domain);
    // Waits until the mounts and unmounts asked for so far are done (tests).
    void settle();

private:
    class Registry;
    class Manager;
    // How the plug-in's managers reach the host, for as long as it lives.
    struct Link {
        std::mutex mutex;
        MountHost* host = nullptr;
    };

    void reconcile(const std::vector<FileProviderDomain>& domains, bool first);
    void mountDomain(const FileProviderDomain& domain);
    // Removes a domain's folder, keeping unsynced contents in a recovered folder beside it, and the
    // folder made for its mount.
    void forgetFolder(const std::filesystem::path& folder);
    std::filesystem::path folderOf(const std::string& identifier) const;
    // The mount of a domain for a call, or the error the call answers with.
    std::shared_ptr<DomainMount> mountFor(const std::string& domain, std::exception_ptr& error);
    const ProviderModule& module();

    MountSettings settings_;
    std::shared_ptr<Link> link_;
    std::shared_ptr<Registry> registry_;
    std::mutex mutex_;
    std::vector<FileProviderDomain> domains_;
    bool applied_ = false;
    std::map<std::string, std::shared_ptr<DomainMount>> mounts_;
    std::optional<ProviderModule> module_;
    WorkQueue lifecycle_{1};
    WorkQueue calls_{2};
};

} // namespace platform::fileproviderd
