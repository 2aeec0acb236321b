#include "fileproviderd/DomainMount.h"

#include "fileproviderd/Ancestry.h"
#include "fileproviderd/MountFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"

#include <unordered_set>

namespace platform::fileproviderd {
namespace {

using Code = FileProviderError::Code;

[[noreturn]] void fail(Code code) {
    throw FileProviderError(code);
}

} // namespace

DomainMount::DomainMount(FileProviderDomain domain, Provider provider, const std::filesystem::path& folder,
                         const std::filesystem::path& mountPoint, const MountSettings& settings)
    : domain_(std::move(domain)), mountPoint_(mountPoint),
      table_((PrivateFiles::makeFolder(folder), folder / "items.sqlite")),
      store_(folder / "contents", folder.parent_path() / ("recovered-" + folder.filename().string())),
      provider_(std::move(provider)), replica_(table_, store_, invalidator_, files_),
      thumbnailers_(settings.dataDirs), uploads_(replica_, provider_, locks_, settings.uploadThreads,
                                                 settings.uploadDelay, [this] { workingSet_.signal(); }),
      downloads_(replica_, provider_, settings.downloadThreads),
      fileSystem_(replica_, provider_, downloads_, uploads_, locks_, thumbnailers_, settings.cacheTimes),
      workingSet_(replica_, provider_, downloads_, uploads_) {
    FuseSession::clearStaleMount(mountPoint_);
    if (FuseSession::isMountPoint(mountPoint_))
        throw std::runtime_error(mountPoint_.string() + " is in use by another mount");
    MountFolder::prepare(mountPoint_, folder);
    // Files still being written when the service last ended: their writers went with it.
    replica_.resumeUnsynced();
    // The root's content policy: the working set reports it only when it changes.
    replica_.apply({provider_.item(FileProviderRootContainerItemIdentifier)});
    session_ = std::make_unique<FuseSession>(VaultFileSystem::operations(), &fileSystem_, mountPoint_,
                                             "pandrel-" + domain_.identifier, settings.loop);
    invalidator_.setSession(session_->get());
    uploads_.retry();
    workingSet_.signal();
}

DomainMount::~DomainMount() {
    // Whatever waits on the provider (handlers, passes, transfers) ends first, cancelled, so that
    // unmounting and stopping never wait on a service that does not answer.
    cancel();
    invalidator_.setSession(nullptr);
    session_.reset();
    workingSet_.stop();
    downloads_.stop();
    uploads_.stop();
}

void DomainMount::cancel() {
    provider_.invalidate();
}

void DomainMount::signal(const std::string& container) {
    if (container == FileProviderWorkingSetContainerItemIdentifier) {
        workingSet_.signal();
        return;
    }
    // A folder's enumerator has news: list it again when it is next looked at.
    auto row = container == FileProviderRootContainerItemIdentifier ? table_.row(rootInode)
                                                                    : table_.rowForId(container);
    if (row && row->folder) {
        row->listed = false;
        table_.update(*row);
        invalidator_.inode(row->inode, true);
    }
}

Inode DomainMount::inodeOf(const std::string& item) {
    if (item == FileProviderRootContainerItemIdentifier)
        return rootInode;
    auto row = table_.rowForId(item);
    if (!row || row->parent == 0)
        fail(Code::noSuchItem);
    return row->inode;
}

void DomainMount::evict(const std::string& item) {
    if (item != FileProviderRootContainerItemIdentifier && !table_.rowForId(item))
        return; // never seen here, so nothing is local
    bool kept = false;
    bool unsynced = false;
    for (const auto& row : table_.subtree(inodeOf(item))) {
        if (row.folder || row.state == LocalState::onlineOnly)
            continue;
        if (isUnsynced(row.state))
            unsynced = true;
        else if (!replica_.evict(row))
            kept = true;
    }
    if (unsynced)
        fail(Code::unsyncedEdits);
    if (kept)
        fail(Code::nonEvictable);
}

std::filesystem::path DomainMount::pathOf(const std::string& item) {
    if (item == FileProviderRootContainerItemIdentifier)
        return mountPoint_;
    // An item the table does not know yet is looked up, with the folders above it. A service that
    // answers with another item than asked, or with ever new folders, is asked no further than
    // any path could reach.
    std::unordered_set<std::string> asked;
    for (std::string missing = item; missing != FileProviderRootContainerItemIdentifier;) {
        if (auto row = table_.rowForId(missing); row && row->parent != 0)
            break;
        if (!asked.insert(missing).second || asked.size() > maxDepth)
            fail(Code::noSuchItem);
        auto found = provider_.item(missing);
        replica_.apply({found});
        missing = found->parentItemIdentifier();
    }
    auto row = table_.rowForId(item);
    auto rows = row ? ancestry(table_, row->inode) : std::nullopt;
    if (!rows)
        fail(Code::noSuchItem); // in no folder, or in folders that never reach the top
    auto path = mountPoint_;
    for (auto up = rows->rbegin(); up != rows->rend(); ++up)
        path /= up->name;
    return path;
}

std::string DomainMount::itemAt(const std::filesystem::path& path) {
    auto relative = path.lexically_normal().lexically_relative(mountPoint_);
    if (relative.empty() || *relative.begin() == "..")
        fail(Code::noSuchItem);
    auto row = fileSystem_.resolve(relative);
    if (!row || !row->id)
        fail(Code::noSuchItem);
    return *row->id;
}

void DomainMount::performAction(const std::string& action, const std::vector<std::string>& items,
                                std::function<void(std::exception_ptr)> completion) {
    provider_.performAction(action, items, std::move(completion));
}

} // namespace platform::fileproviderd
