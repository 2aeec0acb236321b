/*
 * Sends the kernel cache notifications that callers queue, one at a time, from a worker thread
 * started in the constructor. push queues only while a session is set. The counters queued_ and
 * sent_ let flush wait for what came before it. setSession(nullptr) drops the rest and waits out a
 * send in flight, so the session can be destroyed afterwards.
 */
#include "fileproviderd/Invalidator.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

namespace platform::fileproviderd {

Invalidator::Invalidator() : thread_([this](std::stop_token stop) { run(stop); }) {}

Invalidator::~Invalidator() {
    thread_.request_stop();
    changed_.notify_all();
}

void Invalidator::setSession(fuse_session* session) {
    std::unique_lock lock(mutex_);
    session_ = session;
    if (!session) {
        // Dropped requests count as sent, so a flush that is waiting on them returns.
        sent_ += queue_.size();
        queue_.clear();
        // The session may go once this returns: let a notification on its way finish first.
        changed_.wait(lock, [&] { return !sending_; });
    }
    changed_.notify_all();
}

void Invalidator::push(Request request) {
    std::lock_guard lock(mutex_);
    if (!session_)
        return;
    queue_.push_back(std::move(request));
    ++queued_;
    changed_.notify_all();
}

void Invalidator::entry(Inode parent, const std::string& name) {
    push({Request::name, parent, 0, name});
}

void Invalidator::deleted(Inode parent, Inode child, const std::string& name) {
    push({Request::removal, parent, child, name});
}

void Invalidator::inode(Inode inode, bool contents) {
    push({Request::attributes, inode, 0, {}, contents});
}

void Invalidator::flush() {
    std::unique_lock lock(mutex_);
    // Only requests queued before this call are awaited; later pushes do not extend the wait.
    const auto target = queued_;
    changed_.wait(lock, [&] { return sent_ >= target || !session_; });
}

void Invalidator::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!changed_.wait(lock, stop, [&] { return !queue_.empty(); }))
            return;
        auto request = std::move(queue_.front());
        queue_.pop_front();
        // The session is read under the lock, and sending_ makes setSession(nullptr) wait until
        // this send ends.
        auto session = session_;
        sending_ = true;
        lock.unlock();
        // ENOENT (nothing cached) is the usual answer and means there is nothing to do.
        switch (request.kind) {
        case Request::name:
            fuse_lowlevel_notify_inval_entry(session, request.inode, request.entry.c_str(),
                                             request.entry.size());
            break;
        case Request::removal:
            fuse_lowlevel_notify_delete(session, request.inode, request.child, request.entry.c_str(),
                                        request.entry.size());
            break;
        case Request::attributes:
            // An offset of 0 with a length of 0 drops every cached page as well; a negative offset
            // drops only the attributes.
            fuse_lowlevel_notify_inval_inode(session, request.inode, request.contents ? 0 : -1, 0);
            break;
        }
        lock.lock();
        sending_ = false;
        ++sent_;
        changed_.notify_all();
    }
}

} // namespace platform::fileproviderd
