/*
 * Runs a worker thread that sends FUSE kernel cache invalidations queued by entry() and inode(),
 * with setSession() turning queuing on and off. The queue, the session, the queued_ and sent_
 * counters and sending_ are shared under mutex_, and changed_ wakes both the worker and flush()
 * waiters.
 */
#include "platform/fileproviderd/Invalidator.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

namespace platform::fileproviderd {

Invalidator::Invalidator() : thread_([this](std::stop_token stop) { run(stop); }) {}

// The stop wakes run() out of its wait, and it returns without sending what is still queued.
Invalidator::~Invalidator() {
    thread_.request_stop();
    changed_.notify_all();
}

void Invalidator::setSession(fuse_session* session) {
    std::unique_lock lock(mutex_);
    session_ = session;
    // Pending requests are dropped but counted as sent, so a flush() waiting on them can return.
    if (!session) {
        sent_ += queue_.size();
        queue_.clear();
        // The session may go once this returns: let a notification on its way finish first.
        changed_.wait(lock, [&] { return !sending_; });
    }
    changed_.notify_all();
}

void Invalidator::entry(Inode parent, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Without a session the request is lost, not kept for later.
    if (!session_)
        return;
    queue_.push_back({parent, name, true, false});
    ++queued_;
    changed_.notify_all();
}

void Invalidator::inode(Inode inode, bool contents) {
    std::lock_guard lock(mutex_);
    if (!session_)
        return;
    // contents selects what run() asks the kernel to drop: attributes and all cached data, or
    // attributes only.
    queue_.push_back({inode, {}, false, contents});
    ++queued_;
    changed_.notify_all();
}

// Waits only for requests queued before the call: with queued_ 5 and sent_ 3 it returns after two
// more sends, or as soon as the session is cleared.
void Invalidator::flush() {
    std::unique_lock lock(mutex_);
    const auto target = queued_;
    changed_.wait(lock, [&] { return sent_ >= target || !session_; });
}

// The session is copied under the lock and the send runs without it, so entry() and inode() keep
// queuing during the kernel call; sending_ lets setSession() wait that send out.
void Invalidator::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // False means a stop was requested while the queue was empty.
        if (!changed_.wait(lock, stop, [&] { return !queue_.empty(); }))
            return;
        auto request = std::move(queue_.front());
        queue_.pop_front();
        auto session = session_;
        sending_ = true;
        lock.unlock();
        // ENOENT (nothing cached) is the usual answer and means there is nothing to do.
        if (request.isEntry)
            fuse_lowlevel_notify_inval_entry(session, request.inode, request.name.c_str(),
                                             request.name.size());
        else
            fuse_lowlevel_notify_inval_inode(session, request.inode, request.contents ? 0 : -1, 0);
        lock.lock();
        sending_ = false;
        ++sent_;
        changed_.notify_all();
    }
}

} // namespace platform::fileproviderd
