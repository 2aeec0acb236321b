// The calls that change the vault's tree: mkdir, unlink, rmdir, rename.
#include "fileproviderd/Ancestry.h"
#include "fileproviderd/FuseCalls.h"
#include "fileproviderd/ItemNames.h"
#include "fileproviderd/RowItem.h"
#include "fileproviderd/VaultFileSystem.h"

#include <algorithm>
#include <cstdio>

namespace platform::fileproviderd {

void VaultFileSystem::mkdir(fuse_req_t req, Inode parent, const char* name) {
    checkNewName(name);
    auto folder = folderRow(parent);
    ensureListed(folder);
    if (table_.child(parent, name))
        throw Errno(EEXIST);
    if (Replica::staysLocal(folder, name)) {
        replyEntry(req, table_.insertLocal(parent, name, true, LocalState::onlineOnly));
        return;
    }
    table_.requireRoom();
    ItemRow made;
    made.name = made.itemName = name;
    made.folder = true;
    auto item = provider_.create(std::make_shared<RowItem>(made, *folder.id), std::nullopt);
    auto row = table_.essentialTransaction([&] {
        auto changes = replica_.apply({item});
        if (changes.empty())
            throw Errno(EIO); // the service named a file being made here as the new folder
        auto row = changes.front().row;
        row.listed = true; // new, so empty
        if (row.name != name && !table_.child(parent, name))
            row.name = name; // where the kernel puts it
        table_.update(row);
        return row;
    });
    replyEntry(req, row);
}

void VaultFileSystem::removeItem(const ItemRow& row) {
    if (row.id) {
        auto held = locks_.lock(*row.id);
        provider_.remove(*row.id);
    }
    dropCreation(row);
    // Deleted by the user: nothing to keep. Open descriptors keep reading what they had.
    for (const auto& removed : table_.removeSubtree(row.inode))
        if (!removed.folder) {
            replica_.files.retire(removed.inode);
            replica_.store.remove(removed.inode);
        }
    if (row.creation.underWay())
        uploads_.scheduleAt(row.creation.parent, row.creation.name);
}

void VaultFileSystem::dropCreation(const ItemRow& row) {
    if (!row.creation.underWay())
        return;
    // The item a new file's create may have made, whose answer has not come, goes with the file
    // (its create, should it answer later, removes it too). Only an item that did not exist before
    // that create is recorded, so nothing else goes.
    auto held = locks_.lock(row.creation.item);
    provider_.remove(row.creation.item);
}

void VaultFileSystem::unlink(fuse_req_t req, Inode parent, const char* name) {
    auto row = table_.child(parent, name);
    if (!row)
        throw Errno(ENOENT);
    if (row->folder)
        throw Errno(EISDIR);
    removeItem(*row);
    fuse_reply_err(req, 0);
}

void VaultFileSystem::rmdir(fuse_req_t req, Inode parent, const char* name) {
    auto row = table_.child(parent, name);
    if (!row)
        throw Errno(ENOENT);
    if (!row->folder)
        throw Errno(ENOTDIR);
    ensureListed(*row);
    if (table_.hasChildren(row->inode))
        throw Errno(ENOTEMPTY);
    removeItem(*row);
    fuse_reply_err(req, 0);
}

void VaultFileSystem::rename(fuse_req_t req, Inode parent, const char* name, Inode newParent,
                             const char* newName, unsigned flags) {
    if (flags & RENAME_EXCHANGE)
        throw Errno(EINVAL);
    checkNewName(newName);
    auto source = table_.child(parent, name);
    if (!source)
        throw Errno(ENOENT);
    auto destination = folderRow(newParent);
    ensureListed(destination);
    auto target = table_.child(newParent, newName);
    if (target && target->inode == source->inode) {
        fuse_reply_err(req, 0);
        return;
    }
    if (target && (flags & RENAME_NOREPLACE))
        throw Errno(EEXIST);
    if (source->folder) {
        auto above = ancestry(table_, destination.inode);
        if (!above)
            throw Errno(ENOENT); // a folder that is in none the top reaches
        if (std::ranges::any_of(*above, [&](const ItemRow& r) { return r.inode == source->inode; }))
            throw Errno(EINVAL); // into itself
        renameFolder(*source, target, destination, newName);
    } else {
        renameFile(*source, target, destination, newName);
    }
    fuse_reply_err(req, 0);
}

void VaultFileSystem::renameFolder(const ItemRow& source, const std::optional<ItemRow>& target,
                                   const ItemRow& parent, const std::string& name) {
    const bool local = Replica::staysLocal(parent, name);
    // A folder of the service cannot live on this computer only, nor the other way round: EXDEV
    // makes mv copy it instead.
    if (local != source.isLocal())
        throw Errno(EXDEV);
    if (target) {
        if (!target->folder)
            throw Errno(ENOTDIR);
        ensureListed(*target);
        if (table_.hasChildren(target->inode))
            throw Errno(ENOTEMPTY);
        removeItem(*target);
    }
    if (local)
        moveLocally(source, parent.inode, name);
    else
        moveOnService(source, parent, name, name);
}

void VaultFileSystem::renameFile(const ItemRow& source, const std::optional<ItemRow>& target,
                                 const ItemRow& parent, const std::string& name) {
    if (target && target->folder)
        throw Errno(EISDIR);
    if (Replica::staysLocal(parent, name)) {
        // A file of the service cannot live in a folder of this computer only (a trash folder):
        // EXDEV makes mv copy it, and a file manager offers to delete it (into the vault's trash on
        // the service) rather than download it to keep it here. Nor can a new file whose create
        // has not answered: the service may have it.
        if ((!source.isLocal() || source.creation.underWay()) && parent.isLocal())
            throw Errno(EXDEV);
        if (target)
            removeItem(*target);
        if (source.isLocal() || parent.inode == source.parent) {
            // Set aside under a temporary name (a backup made while saving): the service is told
            // nothing unless the file is deleted or gets a normal name again.
            moveLocally(source, parent.inode, name);
        } else {
            moveOnService(source, parent, source.itemName, name);
        }
        return;
    }
    if (target && source.isLocal() && !target->isLocal()) {
        // A program saved through a new file renamed over its document: the document's item gets
        // the new contents and keeps its identity, sharing and versions. An item the new file's
        // create may have made goes first.
        dropCreation(source);
        auto moved = table_.transaction([&] {
            auto over = table_.row(target->inode);
            auto now = table_.row(source.inode);
            for (const auto& removed : table_.removeSubtree(over->inode)) {
                replica_.files.retire(removed.inode);
                replica_.store.remove(removed.inode);
            }
            now->id = over->id;
            now->creation = {};
            now->itemName = over->itemName;
            now->version = over->version;
            now->base = over->base.empty() ? over->version.contentVersion : over->base;
            now->parent = parent.inode;
            now->name = name;
            table_.update(*now);
            return *now;
        });
        if (moved.state == LocalState::waitingForUpload)
            uploads_.schedule(moved.inode);
        if (source.creation.underWay())
            uploads_.scheduleAt(source.creation.parent, source.creation.name);
        return;
    }
    if (target)
        removeItem(*target);
    if (source.isLocal()) {
        moveLocally(source, parent.inode, name);
        if (source.state == LocalState::waitingForUpload)
            uploads_.schedule(source.inode);
    } else {
        moveOnService(source, parent, name, name);
    }
}

void VaultFileSystem::moveLocally(ItemRow row, Inode parent, const std::string& name) {
    table_.transaction([&] {
        auto now = table_.row(row.inode);
        if (!now)
            throw Errno(ENOENT);
        now->parent = parent;
        now->name = name;
        if (now->isLocal())
            now->itemName = name;
        table_.update(*now);
    });
}

void VaultFileSystem::moveOnService(const ItemRow& source, const ItemRow& parent, const std::string& itemName,
                                    const std::string& shownName) {
    auto held = locks_.lock(*source.id);
    auto now = table_.row(source.inode);
    if (!now || now->id != source.id)
        throw Errno(ENOENT);
    auto fields = FileProviderItemFields::none;
    if (itemName != now->itemName)
        fields = fields | FileProviderItemFields::filename;
    if (parent.inode != now->parent)
        fields = fields | FileProviderItemFields::parentItemIdentifier;
    if (fields != FileProviderItemFields::none) {
        table_.requireRoom();
        auto moved = *now;
        moved.itemName = itemName;
        auto item = provider_.modify(std::make_shared<RowItem>(moved, *parent.id), fields, std::nullopt).item;
        table_.essentialTransaction([&] {
            // The row shows the name the kernel now has; the item keeps its own.
            now->parent = parent.inode;
            now->name = shownName;
            now->itemName = itemName;
            table_.update(*now);
            replica_.apply({item});
        });
        return;
    }
    moveLocally(*now, parent.inode, shownName);
}

} // namespace platform::fileproviderd
