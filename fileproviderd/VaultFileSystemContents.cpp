// The calls on files' contents: open (fetching on demand), create, read, write, truncate, close.
#include "fileproviderd/FuseCalls.h"
#include "fileproviderd/ItemNames.h"
#include "fileproviderd/VaultFileSystem.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform::fileproviderd {

// What an open of a file holds: the file's shared contents, and whether it may write.
struct VaultFileSystem::FileHandle {
    std::shared_ptr<OpenFile> file;
    bool writer = false;
};

namespace {

using FileHandle = VaultFileSystem::FileHandle;

constexpr off_t readAhead = 8 << 20;

FileHandle& handleOf(fuse_file_info* fi) {
    return *reinterpret_cast<FileHandle*>(fi->fh);
}

// Runs a change of the file's contents; when it fails, the contents are not what the program meant
// them to be, and they never go up.
template <class Change>
void failing(OpenFile& file, Change change) {
    try {
        change();
    } catch (...) {
        file.failed = true;
        throw;
    }
}

// A buffer of `size` bytes of an open file from `offset` (FUSE_BUFVEC_INIT is a C compound literal).
fuse_bufvec fileBuffer(std::size_t size, int fd, off_t offset) {
    fuse_bufvec buffer{};
    buffer.count = 1;
    buffer.buf[0].size = size;
    buffer.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
    buffer.buf[0].fd = fd;
    buffer.buf[0].pos = offset;
    return buffer;
}

} // namespace

std::shared_ptr<OpenFile> VaultFileSystem::openLocal(const ItemRow& row, bool writer, bool truncate) {
    auto& files = replica_.files;
    std::lock_guard lock(replica_.contentsMutex(row.inode));
    auto now = table_.row(row.inode);
    if (!now)
        return nullptr; // deleted meanwhile
    auto shared = files.find(row.inode);
    if (writer && now->state == LocalState::waitingForUpload && !(shared && shared->writers > 0))
        return openBesideSave(*now, shared, truncate);
    // A program that replaces the whole contents of an online-only file need not wait for them.
    if (!shared && writer && truncate && now->state == LocalState::onlineOnly)
        return openReplacing(*now);
    int fd = -1;
    if (!shared && (fd = replica_.store.open(row.inode, O_RDWR)) < 0) {
        if (errno == ENOENT)
            return nullptr; // evicted meanwhile: fetch again
        throw Errno(errno);
    }
    try {
        if (truncate)
            table_.setState(row.inode, LocalState::beingWritten); // when the table cannot, nothing changed
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        throw;
    }
    auto file = shared ? files.join(row.inode, writer) : files.open(row.inode, fd, writer);
    if (file && truncate)
        truncateOpened(file, writer);
    return file;
}

std::shared_ptr<OpenFile> VaultFileSystem::openReplacing(const ItemRow& row) {
    int fd = -1;
    try {
        // One transaction with the check, so that a download cannot put its contents there meanwhile.
        const bool unchanged = table_.transaction([&] {
            auto now = table_.row(row.inode);
            if (!now || now->state != LocalState::onlineOnly)
                return false; // changed meanwhile: decide again
            if ((fd = replica_.store.open(row.inode, O_RDWR | O_CREAT | O_TRUNC)) < 0)
                throw Errno(errno);
            now->state = LocalState::beingWritten;
            now->base = now->version.contentVersion; // the version the program replaces
            table_.update(*now);
            return true;
        });
        if (!unchanged)
            return nullptr;
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        throw;
    }
    auto file = replica_.files.open(row.inode, fd, true);
    markDirty(*file);
    return file;
}

std::shared_ptr<OpenFile>
VaultFileSystem::openBesideSave(const ItemRow& row, const std::shared_ptr<OpenFile>& shared, bool truncate) {
    // New empty contents are being written from the moment they take the contents' name, so that a
    // crash cuts them off instead of taking them for the save.
    if (truncate)
        table_.setState(row.inode, LocalState::beingWritten);
    int fd = -1;
    try {
        fd = replica_.store.keepSave(row.inode, truncate);
    } catch (const std::system_error& e) {
        if (truncate)
            table_.setState(row.inode, LocalState::waitingForUpload);
        throw Errno(e.code().value());
    }
    std::shared_ptr<OpenFile> file;
    if (shared) {
        // Those who have the file open go on with the copy, through the descriptor they share.
        if (::dup3(fd, shared->fd, O_CLOEXEC) < 0) {
            // Their descriptor still reads the save, which no writer may touch: the save becomes
            // the contents again, whole, and this open fails.
            const int error = errno;
            ::close(fd);
            replica_.store.restoreSave(row.inode);
            if (truncate)
                table_.setState(row.inode, LocalState::waitingForUpload);
            throw Errno(error);
        }
        ::close(fd);
        file = replica_.files.join(row.inode, true);
    } else {
        file = replica_.files.open(row.inode, fd, true);
    }
    if (file && truncate)
        markDirty(*file);
    return file;
}

void VaultFileSystem::truncateOpened(const std::shared_ptr<OpenFile>& file, bool writer) {
    markDirty(*file);
    if (::ftruncate(file->fd, 0) != 0) {
        const int error = errno;
        file->failed = true;
        if (release(file, writer))
            uploads_.schedule(file->inode);
        throw Errno(error);
    }
}

std::shared_ptr<OpenFile> VaultFileSystem::acquire(Inode inode, bool writer, bool truncate, pid_t caller) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto row = table_.row(inode);
        if (!row)
            throw Errno(ENOENT);
        if (row->folder)
            throw Errno(EISDIR);
        const bool local = row->state != LocalState::onlineOnly && replica_.store.contains(inode);
        if (local || replica_.files.isOpen(inode) || (writer && truncate)) {
            if (auto file = openLocal(*row, writer, truncate))
                return file;
            continue;
        }
        if (thumbnailers_.isThumbnailer(caller))
            throw Errno(EACCES);
        downloads_.ensureLocal(inode);
    }
    throw Errno(EIO);
}

void VaultFileSystem::markDirty(OpenFile& file) {
    if (!file.dirty.exchange(true))
        replica_.files.changed(file.inode);
}

void VaultFileSystem::written(OpenFile& file) {
    // The table first: contents it does not know to be being written are never changed, so a crash
    // cuts them off.
    if (!file.dirty)
        table_.setState(file.inode, LocalState::beingWritten);
    markDirty(file);
}

void VaultFileSystem::resize(OpenFile& file, off_t size) {
    failing(file, [&] {
        written(file);
        if (::ftruncate(file.fd, size) != 0)
            throw Errno(errno);
    });
}

void VaultFileSystem::closed(const std::shared_ptr<OpenFile>& file, bool writer) {
    bool upload = false;
    {
        std::lock_guard lock(replica_.contentsMutex(file->inode));
        upload = release(file, writer);
    }
    if (upload)
        uploads_.schedule(file->inode);
}

bool VaultFileSystem::release(const std::shared_ptr<OpenFile>& file, bool writer) {
    auto result = replica_.files.close(file, writer);
    if (!result.lastWriter)
        return false;
    const Inode inode = file->inode;
    const bool dirty = file->dirty.exchange(false);
    if (file->failed.exchange(false))
        return replica_.cutOff(inode);
    if (dirty) {
        // A save: it waits for its upload, and replaces the one kept apart while it was written.
        table_.essentialTransaction([&] { table_.setState(inode, LocalState::waitingForUpload); });
        replica_.store.dropSave(inode);
        return true;
    }
    replica_.store.dropSave(inode); // nothing written: the contents are still a copy of the save
    if (file->stale) {
        // The service has newer contents and nobody wrote over them.
        table_.transaction([&] {
            if (auto now = table_.row(inode); now && now->state == LocalState::downloaded)
                replica_.showServiceVersion(std::move(*now));
        });
    }
    return false;
}

void VaultFileSystem::open(fuse_req_t req, Inode inode, fuse_file_info* fi) {
    const int mode = fi->flags & O_ACCMODE;
    const bool writer = mode != O_RDONLY;
    const bool truncate = writer && (fi->flags & O_TRUNC);
    auto handle = std::make_unique<FileHandle>();
    handle->file = acquire(inode, writer, truncate, fuse_req_ctx(req)->pid);
    handle->writer = writer;
    // The kernel's pages stay valid across opens: contents that change behind its back are
    // invalidated explicitly.
    fi->keep_cache = 1;
    fi->fh = reinterpret_cast<std::uint64_t>(handle.get());
    if (fuse_reply_open(req, fi) == 0)
        handle.release(); // release takes it back
    else
        closed(handle->file, writer);
}

void VaultFileSystem::create(fuse_req_t req, Inode parent, const char* name, fuse_file_info* fi) {
    checkNewName(name);
    auto folder = folderRow(parent);
    ensureListed(folder);
    auto existing = table_.child(parent, name);
    if (existing && !(fi->flags & O_EXCL)) {
        // The kernel did not know the file yet (it appeared since it last looked): open it.
        if (existing->folder)
            throw Errno(EISDIR);
        auto handle = std::make_unique<FileHandle>();
        handle->writer = (fi->flags & O_ACCMODE) != O_RDONLY;
        handle->file = acquire(existing->inode, handle->writer, handle->writer && (fi->flags & O_TRUNC),
                               fuse_req_ctx(req)->pid);
        replyCreated(req, *existing, std::move(handle), fi);
        return;
    }
    auto row = table_.transaction([&] {
        if (table_.child(parent, name))
            throw Errno(EEXIST);
        auto row = table_.insertLocal(parent, name, false, LocalState::beingWritten);
        // A program that renamed the file away to a temporary name (a backup) and now writes it
        // anew: the new file carries on the item, or the item the old one's create is making.
        if (Replica::staysLocal(folder, name))
            return row;
        if (auto moved = table_.movedAway(parent, name)) {
            row.id = moved->id;
            row.version = moved->version;
            row.base = moved->base.empty() ? moved->version.contentVersion : moved->base;
            moved->id.reset();
            table_.update(*moved);
            table_.update(row);
        } else if (auto left = table_.creationAt(parent, name, row.inode);
                   left && left->parent == parent && ItemNames::isTemporary(left->name)) {
            row.creation = std::exchange(left->creation, {});
            table_.update(*left);
            table_.update(row);
        }
        return row;
    });
    int fd = replica_.store.open(row.inode, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) {
        int error = errno;
        table_.removeSubtree(row.inode);
        throw Errno(error);
    }
    auto handle = std::make_unique<FileHandle>();
    handle->file = replica_.files.open(row.inode, fd, true);
    handle->file->dirty = true;
    replica_.files.changed(row.inode);
    handle->writer = true;
    replyCreated(req, row, std::move(handle), fi);
}

void VaultFileSystem::replyCreated(fuse_req_t req, const ItemRow& row, std::unique_ptr<FileHandle> handle,
                                   fuse_file_info* fi) {
    fi->keep_cache = 1;
    fi->fh = reinterpret_cast<std::uint64_t>(handle.get());
    fuse_entry_param e{};
    e.ino = row.inode;
    e.generation = 1;
    e.attr = attributes(row);
    e.attr_timeout = times_.attributes;
    e.entry_timeout = times_.entries;
    if (fuse_reply_create(req, &e, fi) == 0)
        handle.release();
    else
        closed(handle->file, handle->writer);
}

void VaultFileSystem::read(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* fi) {
    auto& file = *handleOf(fi).file;
    // The kernel's read-ahead arrives as concurrent requests, not always in order, and the content
    // store's own read-ahead then sees no sequence: after a sequential read, ask for what follows.
    const auto end = offset + static_cast<off_t>(size);
    if (file.readEnd.exchange(end) == offset)
        ::posix_fadvise(file.fd, end, readAhead, POSIX_FADV_WILLNEED);
    fuse_bufvec buffer = fileBuffer(size, file.fd, offset);
    fuse_reply_data(req, &buffer, FUSE_BUF_SPLICE_MOVE);
}

void VaultFileSystem::write(fuse_req_t req, fuse_bufvec* data, off_t offset, fuse_file_info* fi) {
    auto& file = *handleOf(fi).file;
    ssize_t n = 0;
    failing(file, [&] {
        written(file);
        fuse_bufvec target = fileBuffer(fuse_buf_size(data), file.fd, offset);
        n = fuse_buf_copy(&target, data, fuse_buf_copy_flags{});
        if (n < 0)
            throw Errno(static_cast<int>(-n));
    });
    fuse_reply_write(req, static_cast<std::size_t>(n));
}

void VaultFileSystem::fsync(fuse_req_t req, fuse_file_info* fi) {
    auto& file = *handleOf(fi).file;
    failing(file, [&] {
        if (::fdatasync(file.fd) != 0)
            throw Errno(errno);
    });
    fuse_reply_err(req, 0);
}

void VaultFileSystem::release(fuse_req_t req, fuse_file_info* fi) {
    std::unique_ptr<FileHandle> handle(reinterpret_cast<FileHandle*>(fi->fh));
    closed(handle->file, handle->writer);
    fuse_reply_err(req, 0);
}

void VaultFileSystem::setattr(fuse_req_t req, Inode inode, const struct stat& attr, int toSet,
                              fuse_file_info* fi) {
    // Modes, owners and times are not kept: only a new size changes the file.
    if (toSet & FUSE_SET_ATTR_SIZE) {
        auto row = table_.row(inode);
        if (!row)
            throw Errno(ENOENT);
        if (row->folder)
            throw Errno(EISDIR);
        if (fi && handleOf(fi).writer) {
            resize(*handleOf(fi).file, attr.st_size);
        } else {
            // truncate(2) on a path: a whole open, write and close of its own.
            auto file = acquire(inode, true, attr.st_size == 0, fuse_req_ctx(req)->pid);
            try {
                resize(*file, attr.st_size);
            } catch (...) {
                closed(file, true);
                throw;
            }
            closed(file, true);
        }
    }
    auto row = table_.row(inode);
    if (!row)
        throw Errno(ENOENT);
    auto st = attributes(*row);
    fuse_reply_attr(req, &st, times_.attributes);
}

} // namespace platform::fileproviderd
