/*
 * Keeps, for each query, the last answer of the keychain behind and when it expires, all under one
 * mutex. copyMatching returns a kept answer, waits on read_ while another thread reads the same
 * query, or marks the entry as reading and asks with the mutex released. add and remove pass
 * straight through and then forget everything, even when they throw.
 */
#include "platform/keychain/CachingKeychain.h"

#include <algorithm>

namespace platform {

CachingKeychain::CachingKeychain(std::shared_ptr<Keychain> keychain,
                                 std::chrono::steady_clock::duration lifetime, Clock now)
    : keychain_(std::move(keychain)), lifetime_(lifetime), now_(std::move(now)) {}

// Entries are found by a linear scan on query equality. An unknown query gets a new entry that is
// neither kept nor reading.
CachingKeychain::Entry& CachingKeychain::entryFor(const KeychainQuery& query) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.query == query; });
    if (it != entries_.end())
        return *it;
    return entries_.emplace_back(Entry{query, {}, {}, false, false});
}

Keychain::Match CachingKeychain::copyMatching(const KeychainQuery& query) {
    std::unique_lock lock(mutex_);
    for (;;) {
        Entry& entry = entryFor(query);
        if (entry.kept && now_() < entry.until)
            return entry.match;
        if (!entry.reading)
            break;
        read_.wait(lock); // another thread is asking: take its answer, if it is kept
    }
    entryFor(query).reading = true;
    // Snapshot of the write count. If forgetAll runs before the read ends, the count no longer
    // matches and the answer is not kept.
    const auto writes = writes_;
    lock.unlock();

    Match match;
    try {
        match = keychain_->copyMatching(query);
    } catch (...) {
        // Without clearing reading and waking the waiters, they would wait forever. One of them
        // now does its own read instead.
        lock.lock();
        entryFor(query).reading = false;
        read_.notify_all();
        throw;
    }

    // emplace_back in entryFor may have moved the entries while the lock was released, so the
    // entry is looked up again rather than reused.
    lock.lock();
    Entry& entry = entryFor(query);
    entry.reading = false;
    // Not kept when a write came meanwhile: the answer may be from before it.
    entry.kept = writes == writes_ && (match.status == errSecSuccess || match.status == errSecItemNotFound);
    if (entry.kept) {
        entry.match = match;
        entry.until = now_() + lifetime_;
    }
    read_.notify_all();
    return match;
}

namespace {

// Forgets what the keychain keeps when it goes, also when the write threw half way.
template <class Forget>
struct AfterWrite {
    Forget forget;
    ~AfterWrite() { forget(); }
};
template <class Forget>
AfterWrite(Forget) -> AfterWrite<Forget>;

} // namespace

OSStatus CachingKeychain::add(const KeychainQuery& query, const std::string& data,
                              KeychainAccessible accessible) {
    // The guard runs forgetAll after the write returns or unwinds. A read that began before then
    // holds the old count and is not kept.
    AfterWrite after{[this] { forgetAll(); }};
    return keychain_->add(query, data, accessible);
}

OSStatus CachingKeychain::remove(const KeychainQuery& query) {
    AfterWrite after{[this] { forgetAll(); }};
    return keychain_->remove(query);
}

void CachingKeychain::forgetAll() {
    std::lock_guard lock(mutex_);
    // Invalidates the snapshot of every read still under way.
    ++writes_;
    for (auto& entry : entries_)
        entry.kept = false;
}

} // namespace platform
