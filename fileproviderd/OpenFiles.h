#pragma once

#include "fileproviderd/ItemRow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <unordered_map>

namespace platform::fileproviderd {

// The local contents of one file while programs have it open: one descriptor that every open of
// the file shares, so that readers see what writers wrote. Contents replaced meanwhile (a new
// version from the service) retire it: opens made before keep reading what they opened, the next
// open gets the new contents.
struct OpenFile {
    explicit OpenFile(Inode inode, int fd) : inode(inode), fd(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const Inode inode;
    const int fd;
    int opens = 0;                    // guarded by OpenFiles
    int writers = 0;                  // guarded by OpenFiles
    std::atomic<bool> dirty = false;  // written since the last writer closed
    std::atomic<bool> stale = false;  // the service has newer contents; dropped unless written
    std::atomic<bool> failed = false; // a write, truncation or sync failed: the contents are cut off
    std::atomic<off_t> readEnd = -1;  // where the last read ended
};

// The open files of a mount, and a count of the changes to each file's contents, which an upload
// compares before and after to know whether it sent the latest contents.
class OpenFiles {
public:
    // The file's shared contents, or nullptr when it is not open.
    std::shared_ptr<OpenFile> find(Inode inode);
    // The file's shared contents with one more open, or nullptr when it is not open.
    std::shared_ptr<OpenFile> join(Inode inode, bool writer);
    // Makes `fd` the file's shared contents with one open.
    std::shared_ptr<OpenFile> open(Inode inode, int fd, bool writer);
    struct Closed {
        bool lastOpen = false;
        bool lastWriter = false;
    };
    Closed close(const std::shared_ptr<OpenFile>& file, bool writer);
    // New contents: the next open must not join the current descriptor.
    void retire(Inode inode);

    bool isOpen(Inode inode);
    // The file's shared contents when it is open for writing.
    std::shared_ptr<OpenFile> writing(Inode inode);

    // A write began after the contents were last sent.
    void changed(Inode inode);
    std::uint64_t generation(Inode inode);

private:
    std::mutex mutex_;
    std::unordered_map<Inode, std::shared_ptr<OpenFile>> files_;
    std::unordered_map<Inode, std::uint64_t> generations_;
};

} // namespace platform::fileproviderd
