#pragma once

#include "fileproviderd/ItemRow.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct fuse_session;

namespace platform::fileproviderd {

// Tells the kernel that names and attributes it cached changed behind its back, from a thread of
// its own: a notification sent from a handler of a related call, or while a lock that a handler
// needs is held, can deadlock in the kernel. Requests queue up until the session exists.
class Invalidator {
public:
    Invalidator();
    ~Invalidator();
    Invalidator(const Invalidator&) = delete;
    Invalidator& operator=(const Invalidator&) = delete;

    // nullptr (before the mount and after the unmount) drops what comes.
    void setSession(fuse_session* session);

    // The name in the folder now means something else, or nothing.
    void entry(Inode parent, const std::string& name);
    // The item named so in the folder is gone: the kernel drops the name and tells whoever watches
    // the folder.
    void deleted(Inode parent, Inode child, const std::string& name);
    // The item's attributes changed; with `contents`, its cached pages are stale too.
    void inode(Inode inode, bool contents);
    // Waits until every request made so far has been sent (tests, and before an unmount).
    void flush();

private:
    struct Request {
        enum Kind { name, removal, attributes } kind;
        Inode inode; // the folder of a name
        Inode child = 0;
        std::string entry;
        bool contents = false;
    };
    void push(Request request);
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Request> queue_;
    fuse_session* session_ = nullptr;
    bool sending_ = false;
    std::uint64_t queued_ = 0;
    std::uint64_t sent_ = 0;
    std::jthread thread_;
};

} // namespace platform::fileproviderd
