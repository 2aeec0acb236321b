/*
 * Keeps the item table, the content store, the open files and the kernel's caches in step as
 * provider results arrive. The three public apply calls differ only in the flags each item gets,
 * and each resulting table change is followed by dropping or marking the contents and by kernel
 * invalidation. Removed rows go through forget(), which moves unsynced contents to the recovered
 * files before the store deletes them. cutOff() and resumeUnsynced() deal with writing that
 * stopped before it finished.
 */
#include "fileproviderd/Replica.h"

#include "fileproviderd/Ancestry.h"
#include "fileproviderd/ItemNames.h"
#include "platform/log/Log.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::fileproviderd {

std::vector<ItemTable::Change> Replica::apply(const Provider::Items& items) {
    return apply(items, Source::service);
}

std::vector<ItemTable::Change> Replica::applyChanges(const Provider::Items& items) {
    return apply(items, Source::changes);
}

std::vector<ItemTable::Change> Replica::applyListed(const Provider::Items& items) {
    return apply(items, Source::listing);
}

std::vector<ItemTable::Change> Replica::apply(const Provider::Items& items, Source source) {
    std::vector<ItemFields> fields;
    fields.reserve(items.size());
    for (const auto& item : items)
        if (item) {
            fields.push_back(ItemFields::from(*item));
            // A listing's versions are placeholders, so those rows are not trusted to match the
            // service's version.
            fields.back().versionKnown = source != Source::listing;
            fields.back().folderComplete = source == Source::changes;
        }
    auto changes = table.apply(fields);
    std::vector<Inode> left; // folders an item left or took another name in
    for (const auto& change : changes) {
        // The old parent of a moved or renamed item is kept, because the name it gave up may now
        // be free for a sibling.
        if (change.existed && (change.oldParent != change.row.parent || change.oldName != change.row.name))
            left.push_back(change.oldParent);
        // Unsynced local contents are kept even when the service's contents changed: they still
        // have to go up.
        if (change.contentsChanged && !isUnsynced(change.row.state)) {
            if (auto writing = files.writing(change.inode)) {
                // A program has it open for writing: what it writes wins; if it writes nothing,
                // the old contents go when it closes.
                writing->stale = true;
                // The row counts as downloaded while the writer holds it open; the stale mark
                // settles what happens to the contents when it closes.
                table.setState(change.inode, LocalState::downloaded);
            } else {
                dropContents(change.inode);
            }
        }
        invalidate(change);
    }
    // A name given up may be the own name of an item shown numbered beside it.
    if (!left.empty())
        for (const auto& change : table.restoreNames(left))
            invalidate(change);
    return changes;
}

void Replica::invalidate(const ItemTable::Change& change) {
    if (!change.changed)
        return; // the kernel's view of it still holds
    const auto& r = change.row;
    // A move or rename invalidates the old name's entry in the kernel.
    if (change.existed && (change.oldParent != r.parent || change.oldName != r.name))
        invalidator.entry(change.oldParent, change.oldName);
    if (!change.existed || change.oldParent != r.parent || change.oldName != r.name)
        invalidator.entry(r.parent, r.name); // a cached "no such file"
    // Attributes of an existing inode are refreshed, and its cached data too only when the
    // contents changed.
    if (change.existed)
        invalidator.inode(change.inode, change.contentsChanged);
}

void Replica::remove(const std::vector<std::string>& ids) {
    forget(table.removeItems(ids));
}

void Replica::finishPass(std::int64_t pass) {
    forget(table.finishPass(pass));
}

Replica::SetAside Replica::setAside(Inode inode, const std::string& path, bool save) {
    SetAside aside;
    try {
        // moved is set only after the contents have gone, so the catch can tell a failed save move
        // (the contents are already out) from a failed contents move.
        aside.text = store.recover(inode, path).string();
        aside.moved = true;
        if (save && store.hasSave(inode))
            aside.text += " and, as last saved, in " + store.recoverSave(inode, path).string();
    } catch (const std::exception& e) {
        aside.text += aside.moved ? "; its last save could not be moved (" + std::string(e.what()) +
                                        ") and stays in " + store.folder().string()
                                  : e.what();
    }
    return aside;
}

void Replica::forget(const std::vector<ItemRow>& removed, bool contentsHandled) {
    std::vector<Inode> folders;
    for (const auto& r : removed) {
        // Every removed row's parent is collected, so names shown numbered beside removed items
        // can get their own names back.
        folders.push_back(r.parent);
        if (!r.folder) {
            files.retire(r.inode);
            bool stays = contentsHandled;
            if (!stays && isUnsynced(r.state) && store.contains(r.inode)) {
                const auto path = pathInVault(table, r, removed);
                const auto aside = setAside(r.inode, path, true);
                Log::line("Pandrel: the item of " + path + " went away; its unsynced contents " +
                          (aside.moved ? "are in " + aside.text
                                       : "could not be moved (" + aside.text + ") and stay in " +
                                             store.folder().string()));
                // If either the contents or the save is still in the store, setting them aside
                // failed, so nothing is removed.
                stays = store.contains(r.inode) || store.hasSave(r.inode); // they could not be moved
            }
            if (!stays)
                store.remove(r.inode);
        }
        if (r.parent != 0)
            invalidator.deleted(r.parent, r.inode, r.name);
    }
    for (const auto& change : table.restoreNames(folders))
        invalidate(change);
}

bool Replica::cutOff(Inode inode) {
    auto row = table.row(inode);
    if (!row || row->folder)
        return false;
    const auto path = pathInVault(table, *row);
    // What was written is set aside; when nothing was, there is nothing to keep.
    std::optional<SetAside> aside;
    struct stat st {};
    // A missing or empty file has nothing worth keeping, so it is just unlinked.
    if (::stat(store.pathFor(inode).c_str(), &st) == 0 && st.st_size > 0)
        aside = setAside(inode, path, false);
    else
        ::unlink(store.pathFor(inode).c_str());
    auto written = [&](const std::string& since) {
        if (!aside)
            return "nothing was written" + since;
        return "what was written" + since +
               (aside->moved ? " is in " + aside->text : " could not be moved (" + aside->text + ")");
    };
    const std::string what = "Pandrel: the writing of " + path + " was cut off; ";
    // Three outcomes: a restored save goes up again (true); a local-only item is removed with its
    // subtree; otherwise the service's version is shown again.
    if (store.restoreSave(inode)) {
        Log::line(what + "its last saved version goes up, " + written(" since"));
        table.essentialTransaction([&] {
            if (auto now = table.row(inode)) {
                now->state = LocalState::waitingForUpload;
                table.update(*now);
            }
        });
        files.retire(inode);
        invalidator.inode(inode, true);
        return true;
    }
    if (row->isLocal()) {
        Log::line(what + "it is not uploaded, " + written("") +
                  (aside && !aside->moved ? " and stays in " + store.folder().string() : ""));
        // contentsHandled is true because the contents were already set aside or unlinked above;
        // whatever could not be moved stays in the store.
        forget(table.removeSubtree(inode), true);
        return false;
    }
    Log::line(what + "the service's version stays, " + written(""));
    table.essentialTransaction([&] { showServiceVersion(*row); }); // may run again: row stays whole
    return false;
}

void Replica::resumeUnsynced() {
    for (const auto& row : table.unsyncedFiles()) {
        store.findSave(row.inode);
        // A row still being written at start-up had its writer in the previous run.
        if (row.state == LocalState::beingWritten)
            cutOff(row.inode); // its writer went with the last run
        else
            store.dropSave(row.inode); // the contents are that save, or a newer close
    }
}

int Replica::openForUpload(Inode inode) {
    // The same lock that writers take, so an upload never opens contents a program is writing at
    // that moment.
    std::lock_guard lock(contentsMutex(inode));
    // The save comes first: it exists while a program writes the file again, and it is what has to
    // go up.
    if (store.hasSave(inode))
        return store.openSave(inode);
    if (files.writing(inode)) {
        errno = EBUSY;
        return -1;
    }
    return store.open(inode, O_RDONLY);
}

void Replica::showServiceVersion(ItemRow row) {
    row.state = LocalState::onlineOnly;
    row.base.clear();
    table.update(row);
    dropContents(row.inode);
}

bool Replica::evict(const ItemRow& row) {
    // Only downloaded files that no one has open are dropped; unsynced contents are never evicted.
    if (row.folder || row.state != LocalState::downloaded || files.isOpen(row.inode))
        return false;
    table.setState(row.inode, LocalState::onlineOnly);
    dropContents(row.inode);
    return true;
}

void Replica::dropContents(Inode inode) {
    files.retire(inode);
    store.remove(inode);
    invalidator.inode(inode, true);
}

bool Replica::staysLocal(const ItemRow& parent, const std::string& name) {
    return parent.isLocal() || ItemNames::isTemporary(name);
}

} // namespace platform::fileproviderd
