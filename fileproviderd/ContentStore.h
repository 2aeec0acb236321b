#pragma once

#include "fileproviderd/ItemRow.h"

#include <filesystem>
#include <string>

namespace platform::fileproviderd {

// The local contents of a domain's files, one file per item named by its number: downloaded
// contents, and contents programs are writing or that wait for their upload. Beside it, a folder of
// recovered files: unsynced contents whose item or domain went away.
class ContentStore {
public:
    // Makes the folders (private to the user) when they are missing. Throws std::system_error.
    ContentStore(std::filesystem::path folder, std::filesystem::path recovered);

    std::filesystem::path pathFor(Inode inode) const;
    bool contains(Inode inode) const;
    // Opens (O_CLOEXEC added) the item's file; -1 with errno set on failure.
    int open(Inode inode, int flags) const;
    // Makes `file` (a download the provider handed over) the item's contents: renamed when it lies
    // on the same file system, copied otherwise. Throws std::system_error.
    void adopt(const std::filesystem::path& file, Inode inode) const;
    // Drops the item's contents; open descriptors keep reading what they had.
    void remove(Inode inode) const;
    // Moves unsynced contents out of the store under the item's name, so the user can find them;
    // returns where they went.
    std::filesystem::path recover(Inode inode, const std::string& name) const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path recovered_;
};

} // namespace platform::fileproviderd
