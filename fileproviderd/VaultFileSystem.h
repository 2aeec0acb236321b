#pragma once

#include "fileproviderd/Downloads.h"
#include "fileproviderd/ItemLocks.h"
#include "fileproviderd/MountSettings.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/SharedRuns.h"
#include "fileproviderd/Thumbnailers.h"
#include "fileproviderd/Uploads.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>

struct fuse_lowlevel_ops;
struct fuse_file_info;
struct fuse_bufvec;
struct fuse_req;
typedef struct fuse_req* fuse_req_t;

namespace platform::fileproviderd {

// The file system of one mounted domain: the kernel's requests answered from the item table and the
// content store, and turned into the provider's operations where they change the vault.
class VaultFileSystem {
public:
    VaultFileSystem(Replica& replica, const Provider& provider, Downloads& downloads, Uploads& uploads,
                    ItemLocks& locks, const Thumbnailers& thumbnailers, CacheTimes times);

    static const fuse_lowlevel_ops& operations();

    // Lists the folder through its enumerator when not every item of it is known yet. Failures
    // leave the table's items to be served (and are retried a little later).
    void ensureListed(const ItemRow& folder);
    // The row of a path relative to the mount point, listing folders on the way as needed.
    std::optional<ItemRow> resolve(const std::filesystem::path& relative);

    // Handlers, called by the loop through operations().
    void lookup(fuse_req_t req, Inode parent, const char* name);
    void getattr(fuse_req_t req, Inode inode);
    void setattr(fuse_req_t req, Inode inode, const struct stat& attr, int toSet, fuse_file_info* fi);
    void opendir(fuse_req_t req, Inode inode, fuse_file_info* fi);
    void readdir(fuse_req_t req, Inode inode, std::size_t size, off_t offset, fuse_file_info* fi, bool plus);
    void releasedir(fuse_req_t req, fuse_file_info* fi);
    void statfs(fuse_req_t req);
    void open(fuse_req_t req, Inode inode, fuse_file_info* fi);
    void create(fuse_req_t req, Inode parent, const char* name, fuse_file_info* fi);
    void read(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* fi);
    void write(fuse_req_t req, fuse_bufvec* data, off_t offset, fuse_file_info* fi);
    void fsync(fuse_req_t req, fuse_file_info* fi);
    void release(fuse_req_t req, fuse_file_info* fi);
    void mkdir(fuse_req_t req, Inode parent, const char* name);
    void unlink(fuse_req_t req, Inode parent, const char* name);
    void rmdir(fuse_req_t req, Inode parent, const char* name);
    void rename(fuse_req_t req, Inode parent, const char* name, Inode newParent, const char* newName,
                unsigned flags);

    struct FileHandle;

private:
    // Refuses a name that an item made or renamed here cannot take, before anything is kept: one
    // the provider excludes (EPERM), one longer than a file name may be (ENAMETOOLONG; the kernel
    // passes up to 1,024 bytes), one with a control character (EINVAL) or bytes that are no UTF-8
    // (EILSEQ). The service would refuse the last three only when the item goes up.
    static void checkNewName(const char* name);
    struct stat attributes(const ItemRow& row) const;
    void replyCreated(fuse_req_t req, const ItemRow& row, std::unique_ptr<FileHandle> handle,
                      fuse_file_info* fi);
    void replyEntry(fuse_req_t req, const ItemRow& row) const;
    ItemRow folderRow(Inode inode);
    void list(const ItemRow& folder);
    static void giveBackMemory(std::size_t items);

    // The shared contents of the file for one more open, fetched first when needed.
    std::shared_ptr<OpenFile> acquire(Inode inode, bool writer, bool truncate, pid_t caller);
    // The local contents for one more open; nullptr when they changed meanwhile (decide again). An
    // open that fails leaves everything as it was. Holds the replica's contents mutex.
    std::shared_ptr<OpenFile> openLocal(const ItemRow& row, bool writer, bool truncate);
    // New contents for an online-only file that a program replaces whole.
    std::shared_ptr<OpenFile> openReplacing(const ItemRow& row);
    // A program writes again a file whose last save the service does not have yet: the save stays
    // apart, whole, for its upload and in case this writing is cut off; the program writes a copy
    // of it, or nothing when it replaces the contents.
    std::shared_ptr<OpenFile> openBesideSave(const ItemRow& row, const std::shared_ptr<OpenFile>& shared,
                                             bool truncate);
    // Empties the contents just opened; when that fails, the open is undone and they are cut off.
    void truncateOpened(const std::shared_ptr<OpenFile>& file, bool writer);
    // A change of the file's contents begins: it waits for its upload once the last writer closes.
    void written(OpenFile& file);
    void markDirty(OpenFile& file);
    // Truncates or extends the contents to `size`; when that fails, they are cut off.
    void resize(OpenFile& file, off_t size);
    void closed(const std::shared_ptr<OpenFile>& file, bool writer);
    // closed() with the contents mutex held; true when the contents are to be uploaded.
    bool release(const std::shared_ptr<OpenFile>& file, bool writer);
    // Whether the item's new place is on this computer only: a temporary name, or a folder that is.
    bool staysLocal(const ItemRow& parent, const std::string& name) const;

    // The parts of rename.
    void renameFolder(const ItemRow& source, const std::optional<ItemRow>& target, const ItemRow& parent,
                      const std::string& name);
    void renameFile(const ItemRow& source, const std::optional<ItemRow>& target, const ItemRow& parent,
                    const std::string& name);
    void removeItem(const ItemRow& row);
    // Removes on the service the item that the new file's create under way may have made.
    void dropCreation(const ItemRow& row);
    // Moves or renames the item on the service (to `itemName`); the row shows `shownName`.
    void moveOnService(const ItemRow& source, const ItemRow& parent, const std::string& itemName,
                       const std::string& shownName);
    void moveLocally(ItemRow row, Inode parent, const std::string& name);

    Replica& replica_;
    ItemTable& table_;
    const Provider& provider_;
    Downloads& downloads_;
    Uploads& uploads_;
    ItemLocks& locks_;
    const Thumbnailers& thumbnailers_;
    CacheTimes times_;
    uid_t uid_;
    gid_t gid_;

    SharedRuns<Inode> listings_;
    std::mutex mutex_;
    std::map<Inode, std::chrono::steady_clock::time_point> failedListings_;
};

} // namespace platform::fileproviderd
