/*
 * Runs one DomainMount per enabled file provider domain, keyed by identifier. apply() records the
 * wanted domains and posts reconcile() to the lifecycle queue. reconcile() unmounts domains that
 * are gone, disabled or renamed, clears the state folders of gone ones while keeping their
 * unsynced files, and mounts the enabled ones not yet mounted. Plug-in calls come in through
 * Registry and Manager, which reach the host only through the shared Link; the destructor clears
 * Link's pointer under its mutex. Eviction, path lookups and actions run on the calls_ queue, and
 * mutex_ guards mounts_, domains_ and applied_.
 */
#include "fileproviderd/MountHost.h"

#include "fileproviderd/Ancestry.h"
#include "fileproviderd/MountFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cctype>
#include <future>
#include <sys/resource.h>

namespace platform::fileproviderd {
namespace {

using Code = FileProviderError::Code;

// Completions take errors as exception pointers, so each error code is wrapped once here.
std::exception_ptr errorOf(Code code) {
    return std::make_exception_ptr(FileProviderError(code));
}

// Domain identifiers come from other programs: as a folder name, anything but plain characters is
// written as %XX, so an identifier can never reach outside the state folder.
std::string folderName(const std::string& identifier) {
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : identifier) {
        // A dot is kept only after the first character, so no folder name is ".", ".." or hidden:
        // ".." becomes "%2E.", and "a/b" becomes "a%2Fb".
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !name.empty()))
            name += static_cast<char>(c);
        else
            name += {'%', hex[c >> 4], hex[c & 15]};
    }
    // The empty identifier gets "%". Every '%' in an identifier is written as "%25", so no other
    // identifier maps to this name.
    return name.empty() ? "%" : name;
}

// Each mount keeps a descriptor per open file and per download.
void raiseOpenFileLimit() {
    rlimit limit{};
    // The soft limit goes up to the hard one. A failure is ignored, and the mounts run with the
    // limit they have.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// The domain manager of one domain, for the plug-in.
class MountHost::Manager : public FileProviderManager {
public:
    Manager(std::shared_ptr<Link> link, std::string domain)
        : link_(std::move(link)), domain_(std::move(domain)) {}

    void signalEnumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& container,
                                                    Completion completion) override {
        // The lock is held across the forwarded call, so the destructor, which clears link_->host
        // under the same mutex, cannot finish while the host is in use.
        std::lock_guard lock(link_->mutex);
        if (link_->host)
            link_->host->signalEnumerator(domain_, container, std::move(completion));
        else
            completion(errorOf(Code::providerNotFound));
    }
    void evictItemWithIdentifier(const FileProviderItemIdentifier& item, Completion completion) override {
        std::lock_guard lock(link_->mutex);
        if (link_->host)
            link_->host->evictItem(domain_, item, std::move(completion));
        else
            completion(errorOf(Code::providerNotFound));
    }
    void getUserVisibleURLForItemIdentifier(const FileProviderItemIdentifier& item,
                                            URLCompletion completion) override {
        std::lock_guard lock(link_->mutex);
        if (!link_->host) {
            completion(std::nullopt, errorOf(Code::providerNotFound));
            return;
        }
        link_->host->userVisiblePath(
            domain_, item, [completion](std::optional<std::string> path, std::exception_ptr error) {
                // Only a found path becomes a file URL. The error is passed on as it came.
                completion(path ? std::optional<URL>(URL::fileURL(*path)) : std::nullopt, error);
            });
    }

private:
    std::shared_ptr<Link> link_;
    std::string domain_;
};

// What the plug-in sees as the domain manager inside the daemon.
class MountHost::Registry : public FileProviderManager::Registry {
public:
    Registry(std::shared_ptr<Link> link, std::shared_ptr<FileProviderManager::Registry> domains)
        : link_(std::move(link)), domains_(std::move(domains)) {}

    void addDomain(const FileProviderDomain& domain, Completion completion) override {
        // Without a domain registry in the settings, adding and removing domains is unsupported,
        // while getDomains falls back to the host's own list.
        if (domains_)
            domains_->addDomain(domain, std::move(completion));
        else
            completion(std::make_exception_ptr(FileProviderError::featureUnsupported()));
    }
    void removeDomain(const FileProviderDomain& domain, Completion completion) override {
        if (domains_)
            domains_->removeDomain(domain, std::move(completion));
        else
            completion(std::make_exception_ptr(FileProviderError::featureUnsupported()));
    }
    void getDomains(FileProviderManager::DomainsCompletion completion) override {
        if (domains_) {
            domains_->getDomains(std::move(completion));
            return;
        }
        std::vector<FileProviderDomain> domains;
        {
            std::lock_guard lock(link_->mutex);
            if (link_->host)
                domains = link_->host->domains();
        }
        // After the host is gone this is an empty list with no error.
        completion(domains, nullptr);
    }
    std::shared_ptr<FileProviderManager> managerForDomain(const FileProviderDomain& domain) override {
        // Each call makes a new Manager that holds only the identifier, so it also serves a domain
        // that is not mounted yet.
        return std::make_shared<Manager>(link_, domain.identifier);
    }

private:
    std::shared_ptr<Link> link_;
    std::shared_ptr<FileProviderManager::Registry> domains_;
};

MountHost::MountHost(MountSettings settings)
    : settings_(std::move(settings)), link_(std::make_shared<Link>()),
      registry_(std::make_shared<Registry>(link_, settings_.domains)) {
    // The Link can outlive the host, since plug-in objects keep it; the host clears this pointer
    // before it goes.
    link_->host = this;
    raiseOpenFileLimit();
    PrivateFiles::tighten(settings_.stateFolder);
}

MountHost::~MountHost() {
    {
        std::lock_guard lock(link_->mutex);
        // This is cleared first, so no new plug-in call reaches a host being torn down.
        link_->host = nullptr;
    }
    // The calls waiting on a provider end first, so that their threads stop at once, whatever the
    // service does.
    auto cancelAll = [this] {
        std::lock_guard lock(mutex_);
        for (const auto& [identifier, mount] : mounts_)
            mount->cancel();
    };
    cancelAll();
    // Stopping the lifecycle queue may finish a reconcile that mounts one more domain, which is
    // why cancelAll runs a second time before the calls queue stops.
    lifecycle_.stop();
    cancelAll(); // a mount made meanwhile
    calls_.stop();
    std::map<std::string, std::shared_ptr<DomainMount>> mounts;
    {
        std::lock_guard lock(mutex_);
        // The mounts are swapped out under the lock and destroyed outside it, so unmounting never
        // holds mutex_.
        mounts.swap(mounts_);
    }
    mounts.clear(); // unmounts each
}

const ProviderModule& MountHost::module() {
    // Loaded on first use. Its caller, mountDomain, runs from reconcile on the lifecycle queue.
    if (!module_)
        module_.emplace(ProviderModule::named(settings_.module, settings_.builtModule));
    return *module_;
}

std::filesystem::path MountHost::folderOf(const std::string& identifier) const {
    return settings_.stateFolder / folderName(identifier);
}

void MountHost::apply(const std::vector<FileProviderDomain>& domains) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        domains_ = domains;
        // Only the first apply is marked, so the sweep for domains removed while the daemon was
        // not running happens once.
        first = !applied_;
        applied_ = true;
    }
    // The list is captured by value, since domains_ may change before the queued reconcile runs.
    lifecycle_.post([this, domains, first] { reconcile(domains, first); });
}

void MountHost::reconcile(const std::vector<FileProviderDomain>& domains, bool first) {
    std::vector<std::shared_ptr<DomainMount>> unmount;
    std::vector<std::string> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = mounts_.begin(); it != mounts_.end();) {
            auto wanted = std::find_if(domains.begin(), domains.end(),
                                       [&](const auto& d) { return d.identifier == it->first; });
            // A changed display name unmounts the domain so that it mounts again under its new
            // folder. Only a domain absent from the list also loses its state.
            if (wanted == domains.end() || !wanted->userEnabled ||
                wanted->displayName != it->second->domain().displayName) {
                if (wanted == domains.end())
                    removed.push_back(it->first);
                unmount.push_back(it->second);
                it = mounts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The mounts unmount here, outside mutex_.
    unmount.clear(); // each unmounts as the last reference goes
    for (const auto& identifier : removed)
        forgetFolder(folderOf(identifier));
    if (first) {
        // Domains removed while the daemon was not running.
        std::error_code ec;
        // With the error code, a missing state folder just yields no entries.
        for (const auto& entry : std::filesystem::directory_iterator(settings_.stateFolder, ec)) {
            bool known = std::any_of(domains.begin(), domains.end(), [&](const auto& d) {
                // Entries are matched against encoded folder names, not raw identifiers.
                return folderName(d.identifier) == entry.path().filename();
            });
            // Only folders are removed; other files in the state folder stay.
            if (!known && entry.is_directory())
                forgetFolder(entry.path());
        }
    }
    for (const auto& domain : domains) {
        bool mounted;
        {
            std::lock_guard lock(mutex_);
            // The lock is held only for the check, since mountDomain takes it again to store the
            // mount.
            mounted = mounts_.contains(domain.identifier);
        }
        if (domain.userEnabled && !mounted)
            mountDomain(domain);
    }
}

void MountHost::mountDomain(const FileProviderDomain& domain) {
    try {
        // The plug-in's lines (conflict copies, actions) go where the service's own go.
        platform::FileProviderHost host{registry_,
                                        settings_.keychain,
                                        settings_.mainThread,
                                        settings_.pasteboard,
                                        settings_.workspace,
                                        [](const std::string& line) { Log::line(line); }};
        auto plugin = module().create(domain, host);
        auto mountPoint = settings_.mountPoint(domain).lexically_normal();
        // A mount point given with a trailing slash, such as "/home/u/X/", has an empty file name
        // after normalizing; its parent path "/home/u/X" is the folder itself.
        if (mountPoint.has_filename() == false)
            mountPoint = mountPoint.parent_path();
        auto mount = std::make_shared<DomainMount>(domain, Provider(plugin.extension, plugin.customAction),
                                                   folderOf(domain.identifier), mountPoint, settings_);
        std::lock_guard lock(mutex_);
        // The mount is stored only after it has been built, so a failure leaves no entry behind.
        mounts_[domain.identifier] = std::move(mount);
    } catch (const std::exception& e) {
        // A domain that fails to mount stays unmounted until a later reconcile tries again.
        Log::line("Pandrel: cannot show the domain " + domain.identifier + ": " + e.what());
    }
}

void MountHost::forgetFolder(const std::filesystem::path& folder) {
    MountFolder::release(folder);
    std::error_code ec;
    // The folder's record was already released above. Without an item table there is nothing
    // unsynced to recover, and the folder is left as it is.
    if (!std::filesystem::exists(folder / "items.sqlite", ec))
        return;
    try {
        {
            // The inner scope closes the table and the store before remove_all deletes their
            // files.
            ItemTable table(folder / "items.sqlite");
            ContentStore store(folder / "contents",
                               settings_.stateFolder / ("recovered-" + folder.filename().string()));
            for (const auto& row : table.unsyncedFiles()) {
                // An unsynced file whose contents the store does not hold has nothing to recover.
                if (!store.contains(row.inode))
                    continue;
                const auto path = pathInVault(table, row);
                auto kept = store.recover(row.inode, path).string();
                // findSave runs before hasSave, so a last saved version is found and recovered
                // beside the contents.
                store.findSave(row.inode);
                if (store.hasSave(row.inode))
                    kept += " and, as last saved, in " + store.recoverSave(row.inode, path).string();
                Log::line("Pandrel: unsynced " + path + " kept in " + kept);
            }
        }
        // The folder goes only after every recovery succeeds. Any exception keeps it and is
        // logged.
        std::filesystem::remove_all(folder);
    } catch (const std::exception& e) {
        Log::line("Pandrel: cannot remove " + folder.string() + ": " + e.what());
    }
}

std::vector<FileProviderDomain> MountHost::domains() {
    std::lock_guard lock(mutex_);
    return domains_;
}

std::shared_ptr<DomainMount> MountHost::mount(const std::string& domain) {
    std::lock_guard lock(mutex_);
    auto found = mounts_.find(domain);
    return found == mounts_.end() ? nullptr : found->second;
}

void MountHost::settle() {
    std::promise<void> done;
    lifecycle_.post([&] { done.set_value(); });
    done.get_future().wait();
}

std::shared_ptr<DomainMount> MountHost::mountFor(const std::string& domain, std::exception_ptr& error) {
    std::lock_guard lock(mutex_);
    if (auto found = mounts_.find(domain); found != mounts_.end())
        return found->second;
    auto known =
        std::find_if(domains_.begin(), domains_.end(), [&](const auto& d) { return d.identifier == domain; });
    // A known domain without a mount, whether disabled or failed to mount, reports domainDisabled.
    // An unknown one reports providerNotFound.
    error = errorOf(known == domains_.end() ? Code::providerNotFound : Code::domainDisabled);
    return nullptr;
}

void MountHost::signalEnumerator(const std::string& domain, const std::string& container,
                                 Completion completion) {
    std::exception_ptr error;
    if (auto mount = mountFor(domain, error)) {
        mount->signal(container);
        completion(nullptr);
        return;
    }
    // An enabled domain still being mounted runs a pass once it is up.
    auto known = domains();
    bool enabled = std::any_of(known.begin(), known.end(),
                               [&](const auto& d) { return d.identifier == domain && d.userEnabled; });
    // An enabled domain still being mounted counts as signalled, since its mount runs a pass once
    // up.
    completion(enabled ? nullptr : error);
}

void MountHost::evictItem(const std::string& domain, const std::string& item, Completion completion) {
    // Runs on the calls queue so the plug-in's caller does not wait. The shared pointer keeps the
    // mount alive through the eviction even if reconcile drops it.
    calls_.post([this, domain, item, completion] {
        std::exception_ptr error;
        if (auto mount = mountFor(domain, error)) {
            try {
                mount->evict(item);
            } catch (...) {
                error = std::current_exception();
            }
        }
        completion(error);
    });
}

void MountHost::userVisiblePath(const std::string& domain, const std::string& item,
                                PathCompletion completion) {
    calls_.post([this, domain, item, completion] {
        std::exception_ptr error;
        std::optional<std::string> path;
        if (auto mount = mountFor(domain, error)) {
            try {
                // Any exception, from the lookup or the path, becomes the completion's error.
                path = mount->pathOf(item).string();
            } catch (...) {
                error = std::current_exception();
            }
        }
        completion(path, error);
    });
}

void MountHost::performAction(const std::string& actionIdentifier, const std::vector<std::string>& paths,
                              Completion completion) {
    calls_.post([this, actionIdentifier, paths, completion] {
        std::shared_ptr<DomainMount> mount;
        std::vector<std::string> items;
        try {
            for (const auto& path : paths) {
                auto normal = std::filesystem::path(path).lexically_normal();
                std::shared_ptr<DomainMount> owner;
                {
                    std::lock_guard lock(mutex_);
                    for (const auto& [id, m] : mounts_) {
                        auto relative = normal.lexically_relative(m->mountPoint());
                        // A path is inside a mount when its relative form does not start with
                        // "..". "/home/u/D/a.txt" against "/home/u/D" gives "a.txt", and the mount
                        // point itself gives ".".
                        if (!relative.empty() && *relative.begin() != "..")
                            owner = m;
                    }
                }
                // All paths must fall in one mount, since a single action goes to one provider.
                if (!owner || (mount && owner != mount))
                    throw FileProviderError(Code::noSuchItem); // outside the mounts, or in two
                mount = owner;
                items.push_back(mount->itemAt(normal));
            }
            // An empty path list has no mount to act in.
            if (!mount)
                throw FileProviderError(Code::noSuchItem);
        } catch (...) {
            completion(std::current_exception());
            return;
        }
        // The action runs outside mutex_, after every path has been turned into its item.
        mount->performAction(actionIdentifier, items, completion);
    });
}

std::unique_ptr<DomainHost> makeMountHost(MountSettings settings) {
    return std::make_unique<MountHost>(std::move(settings));
}

std::unique_ptr<DomainHost> makeMountHost() {
    // The default host uses the standard settings.
    return makeMountHost(MountSettings::standard());
}

} // namespace platform::fileproviderd
