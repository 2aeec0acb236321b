#pragma once

#include "fileproviderd/ContentStore.h"
#include "fileproviderd/Invalidator.h"
#include "fileproviderd/ItemTable.h"
#include "fileproviderd/OpenFiles.h"
#include "fileproviderd/Provider.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace platform::fileproviderd {

// The local copy of one domain: the item table, the content store, the open files and the kernel's
// caches, kept in step. Every change that comes from the provider goes through here, so the
// contents and the kernel follow the table.
class Replica {
public:
    Replica(ItemTable& table, ContentStore& store, Invalidator& invalidator, OpenFiles& files)
        : table(table), store(store), invalidator(invalidator), files(files) {}

    // Items as the provider now states them.
    std::vector<ItemTable::Change> apply(const Provider::Items& items);
    // Items of a change pass of the working set, which follows a full item pass: a folder it
    // brings gets the rest of its items through the change feed too, and needs no listing.
    std::vector<ItemTable::Change> applyChanges(const Provider::Items& items);
    // Items of a folder listing, whose versions are placeholders.
    std::vector<ItemTable::Change> applyListed(const Provider::Items& items);
    // Items the provider says are gone.
    void remove(const std::vector<std::string>& ids);
    // The end of a full item pass: what it did not see is gone.
    void finishPass(std::int64_t pass);
    // Rows the table removed: their contents go (unsynced ones to the recovered files, logged), and
    // the kernel forgets their names. With `contentsHandled`, the caller has dealt with the
    // contents already: what is left of them stays.
    void forget(const std::vector<ItemRow>& removed, bool contentsHandled = false);
    // Contents whose writing was cut off (the service died while a program wrote them, or a write
    // failed): they never go up; they are moved to the recovered files and logged. The file's last
    // save, when the service does not have it yet, becomes its contents again and waits for its
    // upload (true); otherwise the file shows the service's version again (a new file goes away).
    // The table's reserve lets this through on a full disk.
    bool cutOff(Inode inode);
    // At the start: writing that the end of the last run cut off is set aside as cutOff() does, and
    // saves kept apart for writing that never began are dropped.
    void resumeUnsynced();
    // The contents that wait for their upload, open for reading: the save while a program writes
    // the file again, else the contents unless a program writes them. -1 when there are none to
    // send now: errno EBUSY while a program writes them (its close schedules the upload again).
    int openForUpload(Inode inode);
    // The file shows the service's contents again: its row becomes online only and its local
    // contents go (open descriptors keep reading what they had). `row` as just read.
    void showServiceVersion(ItemRow row);
    // Drops the local contents of a downloaded file (not open, not unsynced): true when dropped.
    bool evict(const ItemRow& row);
    // The file's contents are gone from the store; the kernel must ask again.
    void dropContents(Inode inode);
    // Whether an item named `name` in `parent` lives on this computer only: a temporary name, or a
    // folder that lives on this computer only.
    static bool staysLocal(const ItemRow& parent, const std::string& name);

    ItemTable& table;
    ContentStore& store;
    Invalidator& invalidator;
    OpenFiles& files;
    // Held while a file's contents are opened for writing or for an upload, and while its last
    // writer closes it: an upload never reads what a program writes, and a closed save stays whole.
    // One of a few locks, by the file's number, so that files do not wait for each other.
    std::mutex& contentsMutex(Inode inode) { return contentsMutexes_[inode % contentsMutexes_.size()]; }

private:
    enum class Source { service, changes, listing };
    std::vector<ItemTable::Change> apply(const Provider::Items& items, Source source);
    // Moves the file's unsynced contents, and its save with `save`, to the recovered files under
    // `path`. For the log: where they went, or why they could not be moved (they stay in the store).
    struct SetAside {
        bool moved = false;
        std::string text;
    };
    SetAside setAside(Inode inode, const std::string& path, bool save);
    std::array<std::mutex, 64> contentsMutexes_;
    void invalidate(const ItemTable::Change& change);
};

} // namespace platform::fileproviderd
