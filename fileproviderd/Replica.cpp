#include "fileproviderd/Replica.h"

#include "fileproviderd/ItemNames.h"
#include "platform/log/Log.h"

namespace platform::fileproviderd {

std::vector<ItemTable::Change> Replica::apply(const Provider::Items& items) {
    return apply(items, true);
}

std::vector<ItemTable::Change> Replica::applyListed(const Provider::Items& items) {
    return apply(items, false);
}

std::vector<ItemTable::Change> Replica::apply(const Provider::Items& items, bool versionsKnown) {
    std::vector<ItemFields> fields;
    fields.reserve(items.size());
    for (const auto& item : items)
        if (item) {
            fields.push_back(ItemFields::from(*item));
            fields.back().versionKnown = versionsKnown;
        }
    auto changes = table.apply(fields);
    for (const auto& change : changes) {
        if (change.contentsChanged && !isUnsynced(change.row.state)) {
            if (auto writing = files.writing(change.inode)) {
                // A program has it open for writing: what it writes wins; if it writes nothing,
                // the old contents go when it closes.
                writing->stale = true;
                table.setState(change.inode, LocalState::downloaded);
            } else {
                dropContents(change.inode);
            }
        }
        invalidate(change);
    }
    return changes;
}

void Replica::invalidate(const ItemTable::Change& change) {
    const auto& r = change.row;
    if (change.existed && (change.oldParent != r.parent || change.oldName != r.name))
        invalidator.entry(change.oldParent, change.oldName);
    if (!change.existed || change.oldParent != r.parent || change.oldName != r.name)
        invalidator.entry(r.parent, r.name); // a cached "no such file"
    if (change.existed)
        invalidator.inode(change.inode, change.contentsChanged);
}

void Replica::remove(const std::vector<std::string>& ids) {
    forget(table.removeItems(ids));
}

void Replica::finishPass(std::int64_t pass) {
    forget(table.finishPass(pass));
}

void Replica::forget(const std::vector<ItemRow>& removed) {
    std::vector<Inode> folders;
    for (const auto& r : removed) {
        folders.push_back(r.parent);
        if (!r.folder) {
            files.retire(r.inode);
            if (isUnsynced(r.state) && store.contains(r.inode)) {
                try {
                    auto kept = store.recover(r.inode, r.name);
                    Log::line("Pandrel: the item of " + r.name + " went away; its unsynced contents are in " +
                              kept.string());
                } catch (const std::exception& e) {
                    Log::line(std::string("Pandrel: cannot keep unsynced contents: ") + e.what());
                }
            } else {
                store.remove(r.inode);
            }
        }
        if (r.parent != 0)
            invalidator.deleted(r.parent, r.inode, r.name);
    }
    for (const auto& change : table.restoreNames(folders))
        invalidate(change);
}

void Replica::cutOff(Inode inode) {
    auto row = table.row(inode);
    if (!row || row->folder)
        return;
    std::string kept = "nowhere (there were none)";
    if (store.contains(inode))
        kept = store.recover(inode, row->name).string();
    if (row->isLocal()) {
        Log::line("Pandrel: the writing of " + row->name +
                  " was cut off; it is not uploaded, what was written is in " + kept);
        forget(table.removeSubtree(inode));
        return;
    }
    Log::line("Pandrel: the writing of " + row->name +
              " was cut off; the service's version stays, what was written is in " + kept);
    showServiceVersion(std::move(*row));
}

void Replica::showServiceVersion(ItemRow row) {
    row.state = LocalState::onlineOnly;
    row.base.clear();
    table.update(row);
    dropContents(row.inode);
}

bool Replica::evict(const ItemRow& row) {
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
