#pragma once

#include "fileproviderd/Interruption.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace platform::fileproviderd {

// One change of an item on the service at a time: an upload and a rename of the same item must not
// cross, or the upload would land under the old name.
class ItemLocks {
public:
    class Held {
    public:
        Held(ItemLocks& locks, std::string id);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        ItemLocks& locks_;
        std::string id_;
    };

    // Waits until nobody changes the item, then holds it until the result goes. A wait whose work
    // is interrupted (Interruption) ends with EINTR.
    [[nodiscard]] Held lock(const std::string& id) { return Held(*this, id); }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
};

inline ItemLocks::Held::Held(ItemLocks& locks, std::string id) : locks_(locks), id_(std::move(id)) {
    // Made before the lock is taken and gone after it is let go, since its stop takes the lock.
    bool interrupted = false;
    auto hook = Interruption::onInterrupt([&] {
        std::lock_guard lock(locks_.mutex_);
        interrupted = true;
        locks_.released_.notify_all();
    });
    std::unique_lock lock(locks_.mutex_);
    locks_.released_.wait(lock, [&] { return interrupted || !locks_.held_.contains(id_); });
    if (!locks_.held_.insert(id_).second)
        throw Interruption::error();
}

inline ItemLocks::Held::~Held() {
    std::lock_guard lock(locks_.mutex_);
    locks_.held_.erase(id_);
    locks_.released_.notify_all();
}

} // namespace platform::fileproviderd
