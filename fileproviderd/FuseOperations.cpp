// The libfuse operations table: each entry calls the VaultFileSystem of the session and answers a
// failed call with its errno.
#include "fileproviderd/ErrorNumbers.h"
#include "fileproviderd/FuseCalls.h"
#include "fileproviderd/Interruption.h"
#include "fileproviderd/VaultFileSystem.h"

#include <pthread.h>

namespace platform::fileproviderd {
namespace {

// The loop cancels its idle threads when it ends. A handler waits on the provider, and a
// cancellation there would unwind through code that is not written for it: handlers run with
// cancellation off, so only threads waiting for requests are cancelled.
class NoCancellation {
public:
    NoCancellation() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~NoCancellation() { pthread_setcancelstate(old_, nullptr); }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;

private:
    int old_ = 0;
};

void interrupted(fuse_req_t, void* interruption) {
    static_cast<Interruption*>(interruption)->interrupt();
}

// The kernel interrupts a request whose caller got a signal; a fatal one cannot end the caller's
// wait, only our answer does. While the handler waits, an interrupt ends its waits, so that it
// answers EINTR at once. The kernel's interrupt is listened for only while the handler waits:
// after the reply libfuse may free the request.
template <class Call>
void handle(fuse_req_t req, Call call) {
    NoCancellation guard;
    Interruption interruption([req](Interruption& self, bool watch) {
        fuse_req_interrupt_func(req, watch ? interrupted : nullptr, watch ? &self : nullptr);
    });
    Interruption::Scope scope(interruption);
    int error = 0;
    try {
        call(*static_cast<VaultFileSystem*>(fuse_req_userdata(req)));
        return;
    } catch (const Errno& e) {
        error = e.number;
    } catch (...) {
        error = errnoFor(std::current_exception());
    }
    fuse_reply_err(req, error);
}

void init(void*, fuse_conn_info* conn) {
    // Ask only for what the kernel can do: asking for more fails the mount.
    auto want = [conn](unsigned capability) {
        if (conn->capable & capability)
            conn->want |= capability;
    };
    want(FUSE_CAP_ASYNC_READ);
    want(FUSE_CAP_ATOMIC_O_TRUNC);
    want(FUSE_CAP_SPLICE_WRITE);
    want(FUSE_CAP_SPLICE_MOVE);
    want(FUSE_CAP_SPLICE_READ);
    want(FUSE_CAP_READDIRPLUS);
    want(FUSE_CAP_PARALLEL_DIROPS);
    want(FUSE_CAP_EXPLICIT_INVAL_DATA);
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO; // a listing usually wants the attributes: always send them
    conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;  // contents change only when the service says so
    // With max_write, libfuse asks the kernel for 256 pages per request: writes of 1 MiB. Reads are
    // capped by the max_read mount option (FuseSession).
    conn->max_write = 1 << 20;
    conn->max_readahead = 1 << 20;
    conn->max_read = 1 << 19;
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    handle(req, [&](VaultFileSystem& fs) { fs.lookup(req, parent, name); });
}

void forget(fuse_req_t req, fuse_ino_t, uint64_t) {
    // Numbers live in the item table, not in memory: there is nothing to let go.
    fuse_reply_none(req);
}

void forgetMulti(fuse_req_t req, size_t, fuse_forget_data*) {
    fuse_reply_none(req);
}

void getattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info*) {
    handle(req, [&](VaultFileSystem& fs) { fs.getattr(req, inode); });
}

void setattr(fuse_req_t req, fuse_ino_t inode, struct stat* attr, int toSet, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.setattr(req, inode, *attr, toSet, fi); });
}

void opendir(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.opendir(req, inode, fi); });
}

void readdir(fuse_req_t req, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.readdir(req, inode, size, offset, fi, false); });
}

void readdirplus(fuse_req_t req, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.readdir(req, inode, size, offset, fi, true); });
}

void releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.releasedir(req, fi); });
}

void statfs(fuse_req_t req, fuse_ino_t) {
    handle(req, [&](VaultFileSystem& fs) { fs.statfs(req); });
}

void open(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.open(req, inode, fi); });
}

void create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.create(req, parent, name, fi); });
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.read(req, size, offset, fi); });
}

void writeBuf(fuse_req_t req, fuse_ino_t, fuse_bufvec* data, off_t offset, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.write(req, data, offset, fi); });
}

void flush(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
    fuse_reply_err(req, 0);
}

void fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.fsync(req, fi); });
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    handle(req, [&](VaultFileSystem& fs) { fs.release(req, fi); });
}

void mkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t) {
    handle(req, [&](VaultFileSystem& fs) { fs.mkdir(req, parent, name); });
}

void unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    handle(req, [&](VaultFileSystem& fs) { fs.unlink(req, parent, name); });
}

void rmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    handle(req, [&](VaultFileSystem& fs) { fs.rmdir(req, parent, name); });
}

void rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
            unsigned flags) {
    handle(req, [&](VaultFileSystem& fs) { fs.rename(req, parent, name, newParent, newName, flags); });
}

fuse_lowlevel_ops makeOperations() {
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.forget = forget;
    ops.forget_multi = forgetMulti;
    ops.getattr = getattr;
    ops.setattr = setattr;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.readdirplus = readdirplus;
    ops.releasedir = releasedir;
    ops.statfs = statfs;
    ops.open = open;
    ops.create = create;
    ops.read = read;
    ops.write_buf = writeBuf;
    ops.flush = flush;
    ops.fsync = fsync;
    ops.release = release;
    ops.mkdir = mkdir;
    ops.unlink = unlink;
    ops.rmdir = rmdir;
    ops.rename = rename;
    return ops;
}

} // namespace

const fuse_lowlevel_ops& VaultFileSystem::operations() {
    static const fuse_lowlevel_ops ops = makeOperations();
    return ops;
}

} // namespace platform::fileproviderd
