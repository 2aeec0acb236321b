#pragma once

#include "fileproviderd/ItemRow.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>

namespace platform::fileproviderd {

// The local contents of a domain's files, one file per item named by its number: downloaded
// contents, and contents programs are writing or that wait for their upload. While a program writes
// a file again whose last save the service does not have yet, that save stays apart, unchanged,
// as "<number>.save": its upload reads it, and it survives a cut-off of the new writing. Beside the
// store, a folder of recovered files: unsynced contents whose item or domain went away, and writing
// that was cut off.
class ContentStore {
public:
    // Makes the folders (private to the user) when they are missing, the recovered files' too, so
    // that keeping a file there needs no new folder on a full disk. Throws std::system_error.
    ContentStore(std::filesystem::path folder, std::filesystem::path recovered);

    std::filesystem::path pathFor(Inode inode) const;
    bool contains(Inode inode) const;
    // Opens (O_CLOEXEC added) the item's file; -1 with errno set on failure.
    int open(Inode inode, int flags) const;
    // Makes `file` (a download the provider handed over) the item's contents: renamed when it lies
    // on the same file system, copied otherwise, and only when the copy leaves FreeSpace::floor
    // free (else ENOSPC, "not enough space"). Throws std::system_error.
    void adopt(const std::filesystem::path& file, Inode inode) const;
    // Drops the item's contents, its save with them; open descriptors keep reading what they had.
    void remove(Inode inode) const;
    // Moves unsynced contents out of the store into the recovered files, so the user can find them:
    // at `path` there, the item's path in the vault (so that files of one name stay apart and tell
    // where they came from), under a numbered name when that is taken; at the top when the folders
    // cannot be made (a full disk, a file in the way). Returns where they went. Throws
    // std::system_error.
    std::filesystem::path recover(Inode inode, const std::string& path) const;

    // Sets the contents apart as the item's save before a program writes the file again, and
    // returns a descriptor (read and write) of the contents it is to write: a copy of them, or
    // nothing at all when it replaces them (`truncate`). Throws std::system_error; the contents
    // are then as they were.
    int keepSave(Inode inode, bool truncate) const;
    bool hasSave(Inode inode) const;
    // Takes note of a save, or a copy for one, that an earlier run left (saves are known in memory,
    // so that files without one cost nothing).
    void findSave(Inode inode) const;
    // Opens the save for reading; -1 with errno set when there is none.
    int openSave(Inode inode) const;
    // The save becomes the contents again (the writing after it was set aside); false when there
    // is none.
    bool restoreSave(Inode inode) const;
    // Drops the save (newer contents were closed, or the service has it), and any copy for one
    // that a crash left half made.
    void dropSave(Inode inode) const;
    // Moves the save out of the store as recover() does.
    std::filesystem::path recoverSave(Inode inode, const std::string& path) const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path savePath(Inode inode) const;
    std::filesystem::path partialPath(Inode inode) const;
    std::filesystem::path moveOut(const std::filesystem::path& source, const std::string& path) const;

    std::filesystem::path folder_;
    std::filesystem::path recovered_;
    mutable std::mutex savesMutex_;
    mutable std::unordered_set<Inode> saves_; // the items with a save, or a copy for one, on disk
};

} // namespace platform::fileproviderd
