#pragma once

#include "fileproviderd/ItemLocks.h"
#include "fileproviderd/Provider.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/WorkQueue.h"

#include <chrono>
#include <mutex>
#include <set>

namespace platform::fileproviderd {

// Sends what programs wrote: a new file is created with its contents, an existing one modified
// with its new contents. Uploads start a moment after the last writer closed the file, so that a
// program that saves through a temporary file and renames it over its document has done so
// first. A file stays on this computer while it is empty, while its name is a temporary one, or
// while its folder is one of this computer only; a failed upload waits for the next retry(). The
// contents stay in the content store until the service has them, also across restarts.
class Uploads {
public:
    Uploads(Replica& replica, const Provider& provider, ItemLocks& locks, unsigned threads,
            std::chrono::milliseconds settle);

    // The file's contents changed and its last writer closed it.
    void schedule(Inode inode);
    // Every file that waits for its upload, now (at mount, and after each pass).
    void retry();
    void stop() { queue_.stop(); }

private:
    void run(Inode inode);
    void upload(Inode inode);
    void create(const ItemRow& row, const ItemRow& parent, const std::filesystem::path& contents);
    void modify(const ItemRow& row, const std::filesystem::path& contents);
    // Marks the file synced, unless it changed while it was sent: then it goes again.
    void finish(Inode inode, std::uint64_t generation);

    Replica& replica_;
    const Provider& provider_;
    ItemLocks& locks_;
    std::chrono::milliseconds settle_;
    std::mutex mutex_;
    std::set<Inode> scheduled_;
    std::set<Inode> running_;
    std::set<Inode> again_; // changed while running
    WorkQueue queue_;
};

} // namespace platform::fileproviderd
