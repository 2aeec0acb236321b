/*
 * Tests CachingKeychain, which sits in front of another keychain and answers repeated reads of a
 * query from memory for a fixed lifetime. The fixture builds it over a CountingKeychain, with a
 * one-second lifetime and a clock that the test moves by hand through now. Found and not-found
 * answers are both kept, and failures are not. Writes made through the cache drop what it holds.
 * Concurrent readers share one read of the keychain behind, and a read that overlaps a write is
 * not kept.
 */
#include "platform/keychain/CachingKeychain.h"

#include "platform/keychain/MemoryKeychain.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// The keychain behind: counts its reads, can be made to fail them, and can hold them at a gate.
class CountingKeychain : public MemoryKeychain {
public:
    std::atomic<int> reads{0};
    std::atomic<OSStatus> failure{errSecSuccess};

    // Each read counts itself and then waits at the gate until the gate is open. waiting_ lets
    // awaitHeld see that a reader has arrived before the test releases it.
    Match copyMatching(const KeychainQuery& query) override {
        ++reads;
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            // notify_all wakes awaitHeld as well as any other readers, because all of them share
            // one condition variable.
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
            --waiting_;
        }
        if (failure != errSecSuccess)
            return {failure, std::nullopt};
        return MemoryKeychain::copyMatching(query);
    }
    void hold() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool awaitHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

class CachingKeychainTest : public testing::Test {
protected:
    std::shared_ptr<CountingKeychain> behind = std::make_shared<CountingKeychain>();
    std::chrono::steady_clock::time_point now{};
    // The clock lambda returns the fixture's now, so time passes only when a test adds to it.
    CachingKeychain keychain{behind, 1s, [this] { return now; }};
    const KeychainQuery session{"service", "session", "group", true};

    std::optional<std::string> read() { return keychain.copyMatching(session).data; }
};

TEST_F(CachingKeychainTest, RepeatedReadsAreAnsweredFromMemoryForTheLifetime) {
    behind->add(session, "one", KeychainAccessible::afterFirstUnlock);
    EXPECT_EQ(read(), "one");
    behind->remove(session); // another program signs out
    behind->add(session, "two", KeychainAccessible::afterFirstUnlock);
    now += 999ms;
    EXPECT_EQ(read(), "one");
    EXPECT_EQ(behind->reads, 1);
    // The kept answer expires at exactly one second after the first read: 999ms plus 1ms reaches
    // the lifetime.
    now += 1ms; // the other program's change shows within the lifetime
    EXPECT_EQ(read(), "two");
    EXPECT_EQ(behind->reads, 2);

    behind->remove(session); // none found is kept too
    now += 1s;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(behind->reads, 3);
}

TEST_F(CachingKeychainTest, WritesThroughItDropWhatItKeeps) {
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(keychain.add(session, "signed in", KeychainAccessible::afterFirstUnlock), errSecSuccess);
    EXPECT_EQ(read(), "signed in");
    EXPECT_EQ(keychain.remove(session), errSecSuccess);
    EXPECT_EQ(read(), std::nullopt);
    // Three reads reach the keychain behind: the first one, and one after each write, because add
    // and remove drop the kept answer.
    EXPECT_EQ(behind->reads, 3);
}

TEST_F(CachingKeychainTest, FailuresAreAskedAgain) {
    behind->failure = errSecInteractionNotAllowed; // a locked keyring
    EXPECT_EQ(keychain.copyMatching(session).status, errSecInteractionNotAllowed);
    behind->failure = errSecSuccess;
    behind->add(session, "one", KeychainAccessible::afterFirstUnlock);
    EXPECT_EQ(read(), "one");
    EXPECT_EQ(behind->reads, 2);
}

TEST_F(CachingKeychainTest, ConcurrentReadsShareOneReadBehind) {
    behind->add(session, "one", KeychainAccessible::afterFirstUnlock);
    behind->hold();
    std::vector<std::thread> readers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] { answered += read() == "one"; });
    // Only one reader needs to reach the gate. For reads to end at 1, the other seven must wait on
    // that read inside the cache rather than read on their own.
    ASSERT_TRUE(behind->awaitHeld(1));
    behind->release();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(answered, 8);
    EXPECT_EQ(behind->reads, 1);
}

TEST_F(CachingKeychainTest, AReadUnderWayDuringAWriteIsNotKept) {
    behind->add(session, "old", KeychainAccessible::afterFirstUnlock);
    behind->hold();
    std::optional<std::string> seen;
    std::thread reader([&] { seen = read(); });
    ASSERT_TRUE(behind->awaitHeld(1)); // it has started asking
    keychain.remove(session);          // a sign-out meanwhile
    behind->release();
    reader.join();
    EXPECT_EQ(read(), std::nullopt); // whatever the read under way saw, it is not what stays
    EXPECT_EQ(behind->reads, 2);
}

} // namespace
} // namespace platform
