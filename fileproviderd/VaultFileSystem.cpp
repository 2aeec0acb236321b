// The file system's operations table, and the calls that read: lookup, attributes, listing.
#include "fileproviderd/VaultFileSystem.h"

#include "fileproviderd/Ancestry.h"
#include "fileproviderd/ErrorNumbers.h"
#include "fileproviderd/FuseCalls.h"
#include "fileproviderd/ItemNames.h"
#include "platform/log/Log.h"
#include "platform/text/UTF8.h"

#include <climits>
#include <cstring>
#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

using std::chrono::steady_clock;

// After a listing failed, the table's items are served for a while before the next try.
constexpr auto listingRetry = std::chrono::seconds(10);

// An open folder: its entries as they were when it was opened, so that offsets stay meaningful.
// Each holds only what the kernel is told: a large folder's thousands are held at once, and the
// memory pool of the thread that read them keeps the most they ever took.
struct FolderHandle {
    struct Entry {
        std::string name;
        struct stat attributes;
    };
    Inode self = 0;
    Inode parent = 0;
    std::vector<Entry> entries;
};

void setTime(struct timespec& t, double seconds) {
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
}

} // namespace

VaultFileSystem::VaultFileSystem(Replica& replica, const Provider& provider, Downloads& downloads,
                                 Uploads& uploads, ItemLocks& locks, const Thumbnailers& thumbnailers,
                                 CacheTimes times)
    : replica_(replica), table_(replica.table), provider_(provider), downloads_(downloads), uploads_(uploads),
      locks_(locks), thumbnailers_(thumbnailers), times_(times), uid_(::getuid()), gid_(::getgid()) {}

void VaultFileSystem::checkNewName(const char* name) {
    if (ItemNames::isExcluded(name))
        throw Errno(EPERM);
    if (std::strlen(name) > NAME_MAX)
        throw Errno(ENAMETOOLONG);
    if (ItemNames::hasControlCharacter(name))
        throw Errno(EINVAL);
    if (!text::isUTF8(name))
        throw Errno(EILSEQ); // names go to the service as text
}

struct stat VaultFileSystem::attributes(const ItemRow& row) const {
    struct stat st {};
    st.st_ino = row.inode;
    const bool writable = row.allows(FileProviderItemCapabilities::allowsWriting);
    st.st_mode = row.folder ? (S_IFDIR | (writable ? 0755 : 0555)) : (S_IFREG | (writable ? 0644 : 0444));
    st.st_nlink = row.folder ? 2 : 1;
    st.st_uid = uid_;
    st.st_gid = gid_;
    st.st_blksize = 1 << 20;
    st.st_size = row.folder ? 0 : row.size;
    double modified = row.modified.value_or(row.created.value_or(0));
    if (!row.folder && isUnsynced(row.state)) {
        struct stat local {};
        if (::stat(replica_.store.pathFor(row.inode).c_str(), &local) == 0) {
            st.st_size = local.st_size;
            modified =
                static_cast<double>(local.st_mtim.tv_sec) + static_cast<double>(local.st_mtim.tv_nsec) / 1e9;
        }
    }
    // Only contents on this computer take room on its disk.
    st.st_blocks = (!row.folder && row.state != LocalState::onlineOnly) ? (st.st_size + 511) / 512 : 0;
    setTime(st.st_mtim, modified);
    setTime(st.st_ctim, modified);
    setTime(st.st_atim, modified);
    return st;
}

void VaultFileSystem::replyEntry(fuse_req_t req, const ItemRow& row) const {
    fuse_entry_param e{};
    e.ino = row.inode;
    e.generation = 1; // numbers are never reused
    e.attr = attributes(row);
    e.attr_timeout = times_.attributes;
    e.entry_timeout = times_.entries;
    fuse_reply_entry(req, &e);
}

ItemRow VaultFileSystem::folderRow(Inode inode) {
    auto row = table_.row(inode);
    if (!row || (row->parent == 0 && inode != rootInode))
        throw Errno(ENOENT);
    if (!row->folder)
        throw Errno(ENOTDIR);
    return *row;
}

void VaultFileSystem::ensureListed(const ItemRow& folder) {
    if (folder.listed || folder.isLocal())
        return;
    {
        std::lock_guard lock(mutex_);
        auto failed = failedListings_.find(folder.inode);
        if (failed != failedListings_.end() && steady_clock::now() - failed->second < listingRetry)
            return;
    }
    try {
        listings_.run(folder.inode, [this, folder] { list(folder); });
    } catch (const std::exception& e) {
        if (errnoFor(std::current_exception()) == EINTR)
            throw; // the caller's request was interrupted: the listing did not fail
        std::lock_guard lock(mutex_);
        failedListings_[folder.inode] = steady_clock::now();
        Log::line("Pandrel: cannot list " +
                  (folder.inode == rootInode ? std::string("the vault") : pathInVault(table_, folder)) +
                  ": " + e.what());
    }
}

// The items of a large folder, listed or held for a listing, leave megabytes freed in the memory
// pool of the thread that had them, which the allocator would keep for good: they go back to the
// system, so that a large vault looked at once does not keep the service large.
void VaultFileSystem::giveBackMemory(std::size_t items) {
    constexpr std::size_t many = 4096;
    if (items >= many)
        ::malloc_trim(0);
}

void VaultFileSystem::list(const ItemRow& folder) {
    auto current = table_.row(folder.inode);
    if (!current || current->listed)
        return; // listed while this run waited
    // Only items that were here before the listing began can be gone: the others arrived meanwhile
    // (made here, or brought by the working set) and the listing may simply be older than them.
    std::set<std::string> before;
    for (const auto& child : table_.children(folder.inode))
        if (child.id)
            before.insert(*child.id);
    std::size_t listed = 0;
    provider_.enumerateItems(*folder.id, [&](Provider::Items items) {
        for (const auto& item : items)
            if (item)
                before.erase(item->itemIdentifier());
        replica_.applyListed(items);
        listed += items.size();
    });
    replica_.remove({before.begin(), before.end()});
    table_.transaction([&] {
        if (auto now = table_.row(folder.inode)) {
            now->listed = true;
            table_.update(*now);
        }
    });
    giveBackMemory(listed);
}

std::optional<ItemRow> VaultFileSystem::resolve(const std::filesystem::path& relative) {
    auto row = table_.row(rootInode);
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        if (!row || !row->folder || part == "..")
            return std::nullopt;
        ensureListed(*row);
        row = table_.child(row->inode, part.string());
    }
    return row;
}

void VaultFileSystem::lookup(fuse_req_t req, Inode parent, const char* name) {
    auto folder = folderRow(parent);
    ensureListed(folder);
    auto row = table_.child(parent, name);
    if (!row) {
        fuse_entry_param e{};
        e.entry_timeout = times_.missing;
        fuse_reply_entry(req, &e);
        return;
    }
    replyEntry(req, *row);
}

void VaultFileSystem::getattr(fuse_req_t req, Inode inode) {
    auto row = table_.row(inode);
    if (!row)
        throw Errno(ENOENT);
    auto st = attributes(*row);
    fuse_reply_attr(req, &st, times_.attributes);
}

void VaultFileSystem::opendir(fuse_req_t req, Inode inode, fuse_file_info* fi) {
    auto folder = folderRow(inode);
    ensureListed(folder);
    auto handle = std::make_unique<FolderHandle>();
    handle->self = inode;
    handle->parent = folder.parent == 0 ? rootInode : folder.parent;
    // A file not synced yet shows its local contents' size and time: stat'ed once the table,
    // which every call reads, is free again.
    std::vector<std::pair<std::size_t, ItemRow>> local;
    table_.eachChild(inode, [&](const ItemRow& row) {
        const bool unsynced = !row.folder && isUnsynced(row.state);
        handle->entries.push_back({row.name, {}});
        if (unsynced)
            local.emplace_back(handle->entries.size() - 1, row);
        else
            handle->entries.back().attributes = attributes(row);
    });
    for (const auto& [at, row] : local)
        handle->entries[at].attributes = attributes(row);
    fi->fh = reinterpret_cast<std::uint64_t>(handle.get());
    if (fuse_reply_open(req, fi) == 0)
        handle.release(); // releasedir takes it back
}

void VaultFileSystem::readdir(fuse_req_t req, Inode, std::size_t size, off_t offset, fuse_file_info* fi,
                              bool plus) {
    const auto& handle = *reinterpret_cast<FolderHandle*>(fi->fh);
    std::string buffer(size, '\0');
    std::size_t used = 0;
    const auto count = static_cast<off_t>(handle.entries.size()) + 2;
    for (off_t i = offset; i < count; ++i) {
        const auto* entry = i >= 2 ? &handle.entries[static_cast<std::size_t>(i - 2)] : nullptr;
        const char* name = entry ? entry->name.c_str() : (i == 0 ? "." : "..");
        fuse_entry_param e{};
        if (entry) {
            e.ino = entry->attributes.st_ino;
            e.generation = 1;
            e.attr = entry->attributes;
            e.attr_timeout = times_.attributes;
            e.entry_timeout = times_.entries;
        } else {
            // No entry for "." and "..": the kernel counts no lookup for them.
            e.attr.st_ino = i == 0 ? handle.self : handle.parent;
            e.attr.st_mode = S_IFDIR;
        }
        std::size_t n = plus
                            ? fuse_add_direntry_plus(req, buffer.data() + used, size - used, name, &e, i + 1)
                            : fuse_add_direntry(req, buffer.data() + used, size - used, name, &e.attr, i + 1);
        if (n > size - used)
            break;
        used += n;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void VaultFileSystem::releasedir(fuse_req_t req, fuse_file_info* fi) {
    std::size_t rows = 0;
    {
        std::unique_ptr<FolderHandle> handle(reinterpret_cast<FolderHandle*>(fi->fh));
        rows = handle->entries.size();
    }
    fuse_reply_err(req, 0);
    giveBackMemory(rows);
}

void VaultFileSystem::statfs(fuse_req_t req) {
    struct statvfs st {};
    if (::statvfs(replica_.store.folder().c_str(), &st) != 0)
        throw Errno(errno);
    st.f_namemax = NAME_MAX;
    fuse_reply_statfs(req, &st);
}

} // namespace platform::fileproviderd
