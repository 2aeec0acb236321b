#pragma once

#include "fileproviderd/ContentStore.h"
#include "fileproviderd/Downloads.h"
#include "fileproviderd/FuseSession.h"
#include "fileproviderd/Invalidator.h"
#include "fileproviderd/ItemLocks.h"
#include "fileproviderd/ItemTable.h"
#include "fileproviderd/MountSettings.h"
#include "fileproviderd/OpenFiles.h"
#include "fileproviderd/Provider.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/Thumbnailers.h"
#include "fileproviderd/Uploads.h"
#include "fileproviderd/VaultFileSystem.h"
#include "fileproviderd/WorkingSet.h"
#include "platform/fileprovider/FileProviderDomain.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::fileproviderd {

// One enabled domain, mounted: its extension, item table, content store, file system and working
// set. Made on mount; destroyed on unmount, which invalidates the extension first (every call of it
// under way is cancelled, and later ones stop at once), then unmounts and lets running work end. An
// upload cut short goes up again at the next mount.
class DomainMount {
public:
    // Opens the domain's table and store in `folder`, mounts at `mountPoint` (made when missing,
    // see MountFolder) and starts the first pass (and the uploads that waited). Throws when any of
    // it fails.
    DomainMount(FileProviderDomain domain, Provider provider, const std::filesystem::path& folder,
                const std::filesystem::path& mountPoint, const MountSettings& settings);
    ~DomainMount();
    DomainMount(const DomainMount&) = delete;
    DomainMount& operator=(const DomainMount&) = delete;

    const FileProviderDomain& domain() const { return domain_; }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }

    // The container has news: for the working set a change pass, for a folder a new listing.
    void signal(const std::string& container);
    // Drops the local contents of the item and of everything below it, except what is open or not
    // uploaded yet (then throws a FileProviderError saying so, having dropped the rest).
    void evict(const std::string& item);
    // Where the user finds the item; throws FileProviderError noSuchItem.
    std::filesystem::path pathOf(const std::string& item);
    // The item at a path under the mount point; throws FileProviderError noSuchItem (also for
    // files that exist on this computer only).
    std::string itemAt(const std::filesystem::path& path);
    void performAction(const std::string& action, const std::vector<std::string>& items,
                       std::function<void(std::exception_ptr)> completion);
    // Cancels every call of the extension under way and those to come: the mount is going.
    void cancel();

    WorkingSet& workingSet() { return workingSet_; }
    Invalidator& invalidator() { return invalidator_; }

private:
    Inode inodeOf(const std::string& item);

    FileProviderDomain domain_;
    std::filesystem::path mountPoint_;
    ItemTable table_;
    ContentStore store_;
    Provider provider_;
    Invalidator invalidator_;
    OpenFiles files_;
    Replica replica_;
    ItemLocks locks_;
    Thumbnailers thumbnailers_;
    Uploads uploads_;
    Downloads downloads_;
    VaultFileSystem fileSystem_;
    WorkingSet workingSet_;
    std::unique_ptr<FuseSession> session_;
};

} // namespace platform::fileproviderd
