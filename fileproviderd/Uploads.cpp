#include "fileproviderd/Uploads.h"

#include "fileproviderd/RowItem.h"
#include "platform/log/Log.h"

#include <sys/stat.h>

namespace platform::fileproviderd {

Uploads::Uploads(Replica& replica, const Provider& provider, ItemLocks& locks, unsigned threads,
                 std::chrono::milliseconds settle)
    : replica_(replica), provider_(provider), locks_(locks), settle_(settle), queue_(threads) {}

void Uploads::schedule(Inode inode) {
    std::lock_guard lock(mutex_);
    if (running_.contains(inode)) {
        again_.insert(inode);
        return;
    }
    if (!scheduled_.insert(inode).second)
        return;
    queue_.post([this, inode] { run(inode); }, settle_);
}

void Uploads::run(Inode inode) {
    {
        std::lock_guard lock(mutex_);
        scheduled_.erase(inode);
        running_.insert(inode);
    }
    try {
        upload(inode);
    } catch (const std::exception& e) {
        auto row = replica_.table.row(inode);
        Log::line("Pandrel: upload of " + (row ? row->name : std::to_string(inode)) + " failed: " + e.what());
    }
    bool again;
    {
        std::lock_guard lock(mutex_);
        running_.erase(inode);
        again = again_.erase(inode) > 0;
    }
    if (again)
        schedule(inode);
}

void Uploads::retry() {
    for (const auto& row : replica_.table.unsyncedFiles()) {
        if (replica_.files.writing(row.inode))
            continue;
        if (row.state == LocalState::beingWritten) // its writer went with an earlier run of the service
            replica_.table.setState(row.inode, LocalState::waitingForUpload);
        schedule(row.inode);
    }
}

void Uploads::upload(Inode inode) {
    auto& table = replica_.table;
    auto row = table.row(inode);
    if (!row || row->folder || row->state != LocalState::waitingForUpload || replica_.files.writing(inode))
        return;
    auto parent = table.row(row->parent);
    if (!parent || (row->isLocal() && Replica::staysLocal(*parent, row->name)))
        return;
    const auto contents = replica_.store.pathFor(inode);
    struct stat st {};
    if (::stat(contents.c_str(), &st) != 0 || st.st_size == 0)
        return; // the provider takes no file without contents
    const auto generation = replica_.files.generation(inode);
    if (row->isLocal())
        create(*row, *parent, contents);
    else
        modify(*row, contents);
    finish(inode, generation);
}

void Uploads::create(const ItemRow& row, const ItemRow& parent, const std::filesystem::path& contents) {
    auto& table = replica_.table;
    auto named = row;
    named.itemName = row.name;
    auto item = provider_.create(std::make_shared<RowItem>(named, *parent.id), contents);
    const auto id = item->itemIdentifier();
    auto now = table.transaction([&]() -> std::optional<ItemRow> {
        auto now = table.row(row.inode);
        if (!now || !now->isLocal())
            return std::nullopt;
        now->id = id;
        table.update(*now);
        return now;
    });
    if (!now) {
        // Deleted meanwhile, or its contents went to another item: the new item has no file.
        provider_.remove(id);
        return;
    }
    if (now->parent != row.parent || now->name != row.name) {
        // Renamed or moved while the item was made: take the item there too.
        auto held = locks_.lock(id);
        auto place = table.row(now->parent);
        if (!place || Replica::staysLocal(*place, now->name)) {
            provider_.remove(id);
            now->id.reset();
            table.update(*now);
            return;
        }
        auto moved = *now;
        moved.itemName = now->name;
        item = provider_.modify(
            std::make_shared<RowItem>(moved, *place->id),
            FileProviderItemFields::filename | FileProviderItemFields::parentItemIdentifier, std::nullopt);
    }
    replica_.apply({item});
}

void Uploads::modify(const ItemRow& row, const std::filesystem::path& contents) {
    auto& table = replica_.table;
    auto held = locks_.lock(*row.id);
    auto now = table.row(row.inode); // a rename may have changed it while it waited
    if (!now || now->id != row.id)
        return;
    auto parent = table.row(now->parent);
    if (!parent || !parent->id)
        return;
    auto item = provider_.modify(std::make_shared<RowItem>(*now, *parent->id),
                                 FileProviderItemFields::contents, contents);
    if (table.row(row.inode).value_or(ItemRow{}).id == row.id)
        replica_.apply({item});
}

void Uploads::finish(Inode inode, std::uint64_t generation) {
    auto& table = replica_.table;
    bool again = table.transaction([&] {
        auto now = table.row(inode);
        if (!now || now->state != LocalState::waitingForUpload)
            return false;
        if (replica_.files.generation(inode) != generation || replica_.files.writing(inode))
            return !replica_.files.writing(inode); // newer contents: they go next
        table.setState(inode, LocalState::downloaded);
        return false;
    });
    if (again)
        schedule(inode);
}

} // namespace platform::fileproviderd
