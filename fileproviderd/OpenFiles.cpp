/*
 * Keeps a mount's open files as a map from inode to one shared descriptor, with counts of opens
 * and writers, all under one mutex. open starts an entry, join adds an open to it, and close takes
 * one away, dropping the entry when the last open of that same descriptor ends. retire drops the
 * entry early so the next open starts afresh. Generation counts live in a map of their own and are
 * never erased.
 */
#include "fileproviderd/OpenFiles.h"

#include <unistd.h>

namespace platform::fileproviderd {

// Runs when the last shared_ptr goes, so opens made before a retire keep reading the old
// descriptor until they close.
OpenFile::~OpenFile() {
    ::close(fd);
}

std::shared_ptr<OpenFile> OpenFiles::find(Inode inode) {
    std::lock_guard lock(mutex_);
    auto found = files_.find(inode);
    return found == files_.end() ? nullptr : found->second;
}

std::shared_ptr<OpenFile> OpenFiles::join(Inode inode, bool writer) {
    std::lock_guard lock(mutex_);
    auto found = files_.find(inode);
    if (found == files_.end())
        return nullptr;
    ++found->second->opens;
    if (writer)
        ++found->second->writers;
    return found->second;
}

std::shared_ptr<OpenFile> OpenFiles::open(Inode inode, int fd, bool writer) {
    auto file = std::make_shared<OpenFile>(inode, fd);
    std::lock_guard lock(mutex_);
    file->opens = 1;
    file->writers = writer ? 1 : 0;
    // Replaces any entry already there for the inode; opens holding the replaced one keep it
    // through their shared_ptr.
    files_[inode] = file;
    return file;
}

OpenFiles::Closed OpenFiles::close(const std::shared_ptr<OpenFile>& file, bool writer) {
    std::lock_guard lock(mutex_);
    Closed closed;
    if (writer)
        closed.lastWriter = --file->writers == 0;
    closed.lastOpen = --file->opens == 0;
    if (closed.lastOpen) {
        auto current = files_.find(file->inode);
        // After a retire or a newer open, the map may hold a different file for the inode; only
        // this exact pointer is erased, so closing an old open never drops the newer one.
        if (current != files_.end() && current->second == file)
            files_.erase(current);
    }
    return closed;
}

void OpenFiles::retire(Inode inode) {
    std::lock_guard lock(mutex_);
    files_.erase(inode);
}

bool OpenFiles::isOpen(Inode inode) {
    std::lock_guard lock(mutex_);
    return files_.contains(inode);
}

std::shared_ptr<OpenFile> OpenFiles::writing(Inode inode) {
    std::lock_guard lock(mutex_);
    auto found = files_.find(inode);
    if (found == files_.end() || found->second->writers == 0)
        return nullptr;
    return found->second;
}

void OpenFiles::changed(Inode inode) {
    std::lock_guard lock(mutex_);
    ++generations_[inode];
}

std::uint64_t OpenFiles::generation(Inode inode) {
    std::lock_guard lock(mutex_);
    auto found = generations_.find(inode);
    return found == generations_.end() ? 0 : found->second;
}

} // namespace platform::fileproviderd
