#pragma once

#include "platform/keychain/Keychain.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A keychain in front of another that answers repeated reads of an item from memory for a short
// while: a program that reads the stored session on every call, from many threads, asks the Secret
// Service (a D-Bus round trip, one at a time) about once per `lifetime` instead. Reads that find an
// item or find none are kept; other answers (a locked keyring, no service) are asked again each
// time. Every add or remove through it drops what it keeps, and a read that was under way meanwhile
// is not kept either; a change made by another program shows within `lifetime`. Concurrent reads of
// one item while none is kept share one read of the keychain behind.
class CachingKeychain : public Keychain {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CachingKeychain(std::shared_ptr<Keychain> keychain,
                             std::chrono::steady_clock::duration lifetime = std::chrono::seconds(1),
                             Clock now = &std::chrono::steady_clock::now);

    OSStatus add(const KeychainQuery& query, const std::string& data, KeychainAccessible accessible) override;
    Match copyMatching(const KeychainQuery& query) override;
    OSStatus remove(const KeychainQuery& query) override;

private:
    struct Entry {
        KeychainQuery query;
        Match match;
        std::chrono::steady_clock::time_point until{};
        bool kept = false;
        bool reading = false;
    };
    Entry& entryFor(const KeychainQuery& query);
    void forgetAll();

    const std::shared_ptr<Keychain> keychain_;
    const std::chrono::steady_clock::duration lifetime_;
    const Clock now_;
    std::mutex mutex_;
    std::condition_variable read_;
    std::vector<Entry> entries_; // one per query read; the programs read one item
    std::uint64_t writes_ = 0;
};

} // namespace platform
