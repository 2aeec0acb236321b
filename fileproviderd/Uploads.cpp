#include "fileproviderd/Uploads.h"

#include "fileproviderd/Ancestry.h"
#include "fileproviderd/RetryDelay.h"
#include "fileproviderd/RowItem.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/log/Log.h"

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

// No count of changes is this: contents of which nothing is known count as changed.
constexpr std::uint64_t unknownGeneration = std::numeric_limits<std::uint64_t>::max();

// An open file, closed at the end of the scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string contentVersion(const Provider::Item& item) {
    return item->itemVersion().value_or(FileProviderItemVersion{}).contentVersion;
}

} // namespace

Uploads::Uploads(Replica& replica, const Provider& provider, ItemLocks& locks, unsigned threads,
                 std::chrono::milliseconds settle, std::function<void()> serviceChanged)
    : replica_(replica), provider_(provider), locks_(locks), settle_(settle),
      serviceChanged_(std::move(serviceChanged)), queue_(threads) {}

void Uploads::schedule(Inode inode) {
    post(inode, settle_);
}

void Uploads::post(Inode inode, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    if (running_.contains(inode)) {
        again_.insert(inode);
        return;
    }
    if (!scheduled_.insert(inode).second)
        return;
    queue_.post([this, inode] { run(inode); }, delay);
}

std::chrono::seconds Uploads::nextTry(Inode inode) {
    std::lock_guard lock(mutex_);
    return retryDelay(++failures_[inode]);
}

void Uploads::run(Inode inode) {
    {
        std::lock_guard lock(mutex_);
        scheduled_.erase(inode);
        running_.insert(inode);
    }
    std::optional<std::chrono::seconds> retryIn;
    try {
        upload(inode);
        std::lock_guard lock(mutex_);
        failures_.erase(inode);
    } catch (const std::exception& e) {
        if (auto path = pathOf(inode)) {
            retryIn = nextTry(inode);
            Log::line("Pandrel: upload of " + *path + " failed: " + e.what() + "; trying again in " +
                      std::to_string(retryIn->count()) + " s");
        } else {
            // Deleted, or gone with its folder, meanwhile: nothing to try again, and its own line
            // says where unsynced contents went.
            std::lock_guard lock(mutex_);
            failures_.erase(inode);
        }
    }
    bool again;
    {
        std::lock_guard lock(mutex_);
        running_.erase(inode);
        again = again_.erase(inode) > 0;
    }
    if (again)
        schedule(inode);
    else if (retryIn)
        post(inode, *retryIn);
}

void Uploads::scheduleAt(Inode parent, const std::string& name) {
    if (auto waiting = replica_.table.child(parent, name); waiting && waiting->isLocal() && !waiting->folder)
        schedule(waiting->inode);
}

void Uploads::retry() {
    for (const auto& row : replica_.table.unsyncedFiles())
        if (row.state == LocalState::waitingForUpload)
            schedule(row.inode);
}

std::optional<std::string> Uploads::pathOf(Inode inode) {
    try {
        if (auto row = replica_.table.row(inode))
            return pathInVault(replica_.table, *row);
        return std::nullopt;
    } catch (const std::exception&) {
        return "file " + std::to_string(inode); // the table cannot tell: it is tried again
    }
}

void Uploads::upload(Inode inode) {
    auto& table = replica_.table;
    auto row = table.row(inode);
    if (!row || row->folder || row->state != LocalState::waitingForUpload)
        return;
    auto parent = table.row(row->parent);
    if (!parent || (row->isLocal() && (Replica::staysLocal(*parent, row->name) || waitsForItsName(*row))))
        return;
    // What goes up is the contents of one close, opened now: a program that writes the file later
    // writes a copy of them.
    const auto generation = replica_.files.generation(inode);
    const Descriptor source{replica_.openForUpload(inode)};
    if (source.fd < 0) {
        if (errno == EBUSY)
            return; // a program writes it: its close schedules the upload
        throw std::system_error(errno, std::generic_category(), "its contents are missing");
    }
    const std::filesystem::path contents = "/proc/self/fd/" + std::to_string(source.fd);
    struct stat st {};
    if (::fstat(source.fd, &st) != 0)
        throw std::system_error(errno, std::generic_category(), "its contents cannot be read");
    if (row->isLocal()) {
        if (st.st_size == 0)
            return; // a new file stays here until it has contents; an emptied one goes up empty
        create(*row, *parent, contents, generation);
    } else {
        modify(*row, contents, generation);
    }
}

bool Uploads::waitsForItsName(const ItemRow& row) {
    auto& table = replica_.table;
    auto holder = table.creationAt(row.parent, row.name, row.inode);
    if (!holder)
        return false;
    // Unless that file stays on this computer now, and its create will not go on.
    auto place = table.row(holder->parent);
    return place && !Replica::staysLocal(*place, holder->name);
}

void Uploads::create(const ItemRow& row, const ItemRow& parent, const std::filesystem::path& contents,
                     std::uint64_t generation) {
    auto& table = replica_.table;
    table.requireRoom(); // the item made must be recorded
    auto named = row;
    named.itemName = row.name;
    // The provider's record of the item it makes is kept with the row before the contents go, with
    // the item's id and the place it is asked for, so that a try whose answer is lost (a crash, a
    // hang, a full disk) finds that item next time and takes it where the file is by then.
    FileProviderRequest request;
    request.creation = row.creation.record;
    request.recordCreation = [this, inode = row.inode, generation, place = row.parent,
                              name = row.name](const std::string& record, const std::string& item) {
        auto& table = replica_.table;
        // A new file's id names nothing yet: an id this computer knows would have the upload go
        // over that item, or a later try take it for the file made.
        if (!record.empty())
            if (auto known = table.rowForId(item))
                throw std::runtime_error("the service named " + pathInVault(table, *known) +
                                         ", which it has already, as the new file its upload makes");
        const ItemRow::Creation creation{record, item, place, name};
        if (!table.essentialTransaction([&] { return table.setCreation(inode, creation); }))
            throw std::system_error(ENOENT, std::generic_category(), "the file went away");
        std::lock_guard lock(mutex_);
        recordedAt_[inode] = generation;
    };
    auto item = provider_.create(std::make_shared<RowItem>(named, *parent.id), contents, request);
    const auto id = item->itemIdentifier();
    // The user may have renamed or moved the file since: the item follows it there before its id
    // is stored, so that the file keeps the name it has now and a later try still finds the item
    // (where the file is, or where it was made). Again when it moved on while the item followed.
    bool setAside = false; // under a temporary name, or in a folder of this computer only
    for (auto at = itemPlace(*item, parent);;) {
        auto now = table.row(row.inode);
        if (!now || !now->isLocal() || now->creation.item != id)
            break;
        if (now->parent == at.parent && now->name == at.name)
            break;
        auto place = table.row(now->parent);
        if ((setAside = !place || Replica::staysLocal(*place, now->name)))
            break;
        auto [followed, taken] = follow(*now, *place, id, at);
        if (!followed)
            break; // it could not: the file shows where the item is
        item = std::move(followed);
        at = taken;
    }
    // The item holds the contents of the try that recorded it: this one's, or an earlier one's
    // (unknown after a restart, so they go up again).
    std::uint64_t sent = unknownGeneration;
    {
        std::lock_guard lock(mutex_);
        if (auto at = recordedAt_.find(row.inode); at != recordedAt_.end())
            sent = at->second;
        recordedAt_.erase(row.inode);
    }
    enum { taken, gone, carriedOn } outcome = taken;
    std::optional<ItemRow> now;
    ItemRow::Creation asked;
    bool again = false;
    {
        // The item's id, its fields and the file's synced state are stored in one transaction:
        // the table is held for one write per new file, not three.
        std::lock_guard contents(replica_.contentsMutex(row.inode));
        table.essentialTransaction([&] {
            now = table.row(row.inode);
            if (!now || !now->isLocal()) {
                outcome = gone; // deleted meanwhile, or its contents went to another item
                return;
            }
            if (now->creation.item != id) {
                // A program renamed the file away and made a new one of its name before the answer
                // came: that one carries on the item, and its own create takes it.
                outcome = carriedOn;
                return;
            }
            asked = now->creation;
            now->creation = {};
            if (setAside)
                outcome = gone; // the file stays here: the item made has none
            else
                now->id = id;
            table.update(*now);
            if (outcome == taken) {
                replica_.apply({item});
                again = finished(row.inode, sent, contentVersion(item));
            }
        });
    }
    if (outcome == carriedOn)
        return;
    if (outcome == gone) {
        provider_.remove(id);
        if (now)
            scheduleAt(asked.parent, asked.name);
        return;
    }
    if (asked.parent != now->parent || asked.name != now->name)
        scheduleAt(asked.parent, asked.name); // a new file there waited for the item to leave
    if (again)
        schedule(row.inode);
}

Uploads::Place Uploads::itemPlace(const FileProviderItemProtocol& item, const ItemRow& asked) {
    auto& table = replica_.table;
    const auto parent = item.parentItemIdentifier();
    if (parent == asked.id)
        return {asked.inode, item.filename()}; // as a rule
    const auto folder =
        parent == FileProviderRootContainerItemIdentifier ? table.row(rootInode) : table.rowForId(parent);
    return {folder ? folder->inode : 0, item.filename()};
}

std::pair<Provider::Item, Uploads::Place> Uploads::follow(const ItemRow& row, const ItemRow& place,
                                                          const std::string& id, const Place& at) {
    auto fields = FileProviderItemFields::none;
    if (row.name != at.name)
        fields = fields | FileProviderItemFields::filename;
    if (row.parent != at.parent)
        fields = fields | FileProviderItemFields::parentItemIdentifier;
    auto moved = row;
    moved.id = id;
    moved.itemName = row.name;
    try {
        auto held = locks_.lock(id);
        return {provider_.modify(std::make_shared<RowItem>(moved, *place.id), fields, std::nullopt).item,
                {row.parent, row.name}};
    } catch (const FileProviderError& e) {
        // The service refuses the name (another file has it there): the item stays where it is,
        // and so does the file.
        if (!e.is(FileProviderError::Code::filenameCollision) && e != FileProviderError::invalidFileName())
            throw;
        Log::line("Pandrel: " + pathInVault(replica_.table, row) +
                  " could not take its name on the service (" + e.what() +
                  "); it shows under the name its item has there");
        return {};
    }
}

void Uploads::modify(const ItemRow& row, const std::filesystem::path& contents, std::uint64_t generation) {
    auto& table = replica_.table;
    auto held = locks_.lock(*row.id);
    auto now = table.row(row.inode); // a rename may have changed it while it waited
    if (!now || now->id != row.id)
        return;
    auto parent = table.row(now->parent);
    if (!parent || !parent->id)
        return;
    table.requireRoom(); // the new version must be recorded
    const FileProviderItemVersion base{now->base, now->version.metadataVersion};
    auto modified = provider_.modify(std::make_shared<RowItem>(*now, *parent->id),
                                     FileProviderItemFields::contents, contents, base);
    if (table.row(row.inode).value_or(ItemRow{}).id != row.id)
        return;
    table.essentialTransaction([&] { replica_.apply({modified.item}); });
    if (modified.fetchContents)
        superseded(row.inode, generation);
    else
        finish(row.inode, generation, contentVersion(modified.item));
}

void Uploads::finish(Inode inode, std::uint64_t generation, const std::string& version) {
    bool again = false;
    {
        std::lock_guard contents(replica_.contentsMutex(inode));
        again = replica_.table.essentialTransaction([&] { return finished(inode, generation, version); });
    }
    if (again)
        schedule(inode);
}

bool Uploads::finished(Inode inode, std::uint64_t generation, const std::string& version) {
    auto& table = replica_.table;
    auto now = table.row(inode);
    if (!now || !isUnsynced(now->state))
        return false;
    now->base = version; // the service's contents came from here
    auto writer = replica_.files.writing(inode);
    if (now->state != LocalState::waitingForUpload || replica_.files.generation(inode) != generation) {
        table.update(*now);
        // Newer contents: they go next once closed.
        return now->state == LocalState::waitingForUpload && !writer;
    }
    replica_.store.dropSave(inode); // the service has it
    if (now->version.contentVersion != version && !writer) {
        // The service had newer contents by the time the item was read back: they show.
        replica_.showServiceVersion(std::move(*now));
        return false;
    }
    if (now->version.contentVersion != version)
        writer->stale = true; // a writer that has not written holds a copy of what went up
    now->state = LocalState::downloaded;
    table.update(*now);
    return false;
}

void Uploads::superseded(Inode inode, std::uint64_t generation) {
    auto& table = replica_.table;
    {
        std::lock_guard contents(replica_.contentsMutex(inode));
        table.essentialTransaction([&] {
            auto now = table.row(inode);
            if (!now || now->state != LocalState::waitingForUpload ||
                replica_.files.generation(inode) != generation)
                return; // written again meanwhile: that goes up next, and meets the service's version too
            if (auto writer = replica_.files.writing(inode)) {
                // It holds a copy of what went up beside the item: dropped when it closes unwritten.
                replica_.store.dropSave(inode);
                writer->stale = true;
                now->state = LocalState::downloaded;
                table.update(*now);
                return;
            }
            replica_.showServiceVersion(std::move(*now));
        });
    }
    if (serviceChanged_)
        serviceChanged_();
}

} // namespace platform::fileproviderd
