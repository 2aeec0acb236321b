#include "fileproviderd/Downloads.h"

#include "fileproviderd/Ancestry.h"
#include "platform/log/Log.h"

#include <cerrno>
#include <system_error>

namespace platform::fileproviderd {

Downloads::Downloads(Replica& replica, const Provider& provider, unsigned eagerThreads)
    : replica_(replica), provider_(provider), eager_(eagerThreads) {}

void Downloads::ensureLocal(Inode inode) {
    runs_.run(inode, [this, inode] { fetch(inode); });
}

void Downloads::fetch(Inode inode) {
    auto& table = replica_.table;
    auto row = table.row(inode);
    if (!row || row->folder)
        throw std::system_error(ENOENT, std::generic_category(), "no such file");
    if (row->state != LocalState::onlineOnly && replica_.store.contains(inode))
        return;
    if (row->isLocal())
        throw std::system_error(ENOENT, std::generic_category(), "the contents of a new file are gone");
    auto fetched = provider_.fetchContents(*row->id);
    // The download is ours now: whatever fails from here on, it goes.
    auto drop = [&] {
        std::error_code ignored;
        std::filesystem::remove(fetched.file, ignored);
    };
    bool adopted = false;
    try {
        // The item as it was fetched: a newer version than the table knew replaces the row's first.
        replica_.apply({fetched.item});
        adopted = table.transaction([&] {
            auto now = table.row(inode);
            if (!now || now->id != row->id || now->state != LocalState::onlineOnly)
                return false; // deleted, or a program began writing new contents meanwhile
            replica_.store.adopt(fetched.file, inode);
            now->state = LocalState::downloaded;
            now->base = now->version.contentVersion;
            table.update(*now);
            return true;
        });
    } catch (...) {
        drop();
        throw;
    }
    if (!adopted) {
        drop();
        if (!table.row(inode))
            throw std::system_error(ENOENT, std::generic_category(), "no such file");
        return;
    }
    replica_.invalidator.inode(inode, false);
}

void Downloads::keep(const std::vector<Inode>& files) {
    for (Inode inode : files)
        eager_.post([this, inode] {
            try {
                ensureLocal(inode);
            } catch (const std::exception& e) {
                // A file gone meanwhile needs keeping no more.
                if (auto row = replica_.table.row(inode))
                    Log::line("Pandrel: cannot keep " + pathInVault(replica_.table, *row) +
                              " downloaded: " + e.what());
            }
        });
}

} // namespace platform::fileproviderd
