#pragma once

#include "fileproviderd/ItemLocks.h"
#include "fileproviderd/Provider.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/WorkQueue.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace platform::fileproviderd {

// Sends what programs wrote: a new file is created with its contents, an existing one modified
// with its new contents, side by side on a few threads. Uploads start a moment after the last
// writer closed the file, so that a program that saves through a temporary file and renames it over
// its document has done so first. A new file stays on this computer while it is empty, while its
// name is a temporary one, or while its folder is one of this computer only. A failed upload is
// logged and tried again later and later (up to a minute apart). The contents stay in the content
// store until the service has them, also across restarts.
//
// New contents replace the item's only while the service still has the version they started from;
// otherwise the service's version stays the item and the provider puts ours beside it (a conflict
// copy), and the local copy is dropped so that the service's contents show.
class Uploads {
public:
    // `serviceChanged` is called when the service has items the table does not know yet (a
    // conflict copy).
    Uploads(Replica& replica, const Provider& provider, ItemLocks& locks, unsigned threads,
            std::chrono::milliseconds settle, std::function<void()> serviceChanged);

    // The file's contents changed and its last writer closed it.
    void schedule(Inode inode);
    // Every file that waits for its upload and is not scheduled yet (at mount, and after each pass).
    void retry();
    // The file at `name` in `parent`, when it is new and waits for its upload: another file's item
    // left that place (see waitsForItsName).
    void scheduleAt(Inode parent, const std::string& name);
    void stop() { queue_.stop(); }

private:
    void post(Inode inode, std::chrono::milliseconds delay);
    void run(Inode inode);
    void upload(Inode inode);
    // The file's path in the vault, for the log; none when its row is gone.
    std::optional<std::string> pathOf(Inode inode);
    void create(const ItemRow& row, const ItemRow& parent, const std::filesystem::path& contents,
                std::uint64_t generation);
    // A new file waits while another file's create under way asked for its item under this one's
    // name and folder, which that file left since: the item holds the name on the service until
    // that create takes it where its file is now, and this one would go up beside it under
    // another name. That create schedules it (scheduleAt).
    bool waitsForItsName(const ItemRow& row);
    // Where an item is, as the table knows its folder (0: a folder it does not know); `asked` is
    // the folder it was asked for.
    struct Place {
        Inode parent = 0;
        std::string name;
    };
    Place itemPlace(const FileProviderItemProtocol& item, const ItemRow& asked);
    // Takes the item `id` from `at` to the new file's place now (`row`, in `place`): the item as it
    // is there, and that place; no item when the service refuses the name (logged).
    std::pair<Provider::Item, Place> follow(const ItemRow& row, const ItemRow& place, const std::string& id,
                                            const Place& at);
    void modify(const ItemRow& row, const std::filesystem::path& contents, std::uint64_t generation);
    // Marks the file synced with the service's `version`, unless it changed while it was sent: then
    // it goes again.
    void finish(Inode inode, std::uint64_t generation, const std::string& version);
    // finish's work, in a transaction of the caller's that holds the file's contents lock; true
    // when the file must go again.
    bool finished(Inode inode, std::uint64_t generation, const std::string& version);
    // The service kept its own contents: the local copy goes, unless it was written again meanwhile.
    void superseded(Inode inode, std::uint64_t generation);
    std::chrono::seconds nextTry(Inode inode);

    Replica& replica_;
    const Provider& provider_;
    ItemLocks& locks_;
    std::chrono::milliseconds settle_;
    std::function<void()> serviceChanged_;
    std::mutex mutex_;
    std::set<Inode> scheduled_;
    std::set<Inode> running_;
    std::set<Inode> again_;         // changed while running
    std::map<Inode, int> failures_; // failed tries in a row
    std::map<Inode, std::uint64_t>
        recordedAt_; // the contents' count of changes when a create recorded its item
    WorkQueue queue_;
};

} // namespace platform::fileproviderd
