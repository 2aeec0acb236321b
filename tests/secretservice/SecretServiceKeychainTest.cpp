/*
 * Tests Keychain::current() on a private Secret Service keyring. It checks the status codes for
 * adding, finding and removing one item, and that each of the four query attributes on its own
 * tells items apart. It also checks that SessionStore keeps its session in the keyring and leaves
 * no fallback file when saving succeeds.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include "kit/model/SessionStore.h"
#include "tests/support/PrivateKeyring.h"

namespace platform {
namespace {

using pandrel::test::PrivateKeyring;
using SecretServiceKeychainTest = PrivateKeyring;

// Fields in order: service, account, access group and the data-protection flag, as the assignments
// to the copies further down name them.
const KeychainQuery query{"pandrel.test", "someone", "group.test", true};

TEST_F(SecretServiceKeychainTest, AddsFindsAndRemovesOneItem) {
    auto& keychain = Keychain::current();
    // Ten bytes including a NUL and 0xFF; the length is given explicitly so the NUL is kept, and
    // the bytes must come back unchanged.
    const std::string data("{\"k\":1}\0\xff\n", 10); // bytes, not only text
    EXPECT_EQ(keychain.copyMatching(query).status, errSecItemNotFound);
    EXPECT_EQ(keychain.remove(query), errSecItemNotFound);

    EXPECT_EQ(keychain.add(query, data, KeychainAccessible::afterFirstUnlock), errSecSuccess);
    // A second add under the same query reports a duplicate and keeps the first data, as the next
    // lookup shows.
    EXPECT_EQ(keychain.add(query, "other", KeychainAccessible::afterFirstUnlock), errSecDuplicateItem);
    auto match = keychain.copyMatching(query);
    EXPECT_EQ(match.status, errSecSuccess);
    EXPECT_EQ(match.data, data);

    EXPECT_EQ(keychain.remove(query), errSecSuccess);
    EXPECT_EQ(keychain.copyMatching(query).status, errSecItemNotFound);
    EXPECT_EQ(keychain.remove(query), errSecItemNotFound);
}

TEST_F(SecretServiceKeychainTest, EveryAttributeOfTheQueryAddressesTheItem) {
    auto& keychain = Keychain::current();
    ASSERT_EQ(keychain.add(query, "mine", KeychainAccessible::afterFirstUnlock), errSecSuccess);
    // Four copies of the query, each differing in exactly one attribute; an empty account and a
    // false flag count as different too.
    std::vector<KeychainQuery> others(4, query);
    others[0].service = "pandrel.other";
    others[1].account = "";
    others[2].accessGroup = "group.other";
    others[3].useDataProtectionKeychain = false;
    for (const auto& other : others) {
        EXPECT_EQ(keychain.copyMatching(other).status, errSecItemNotFound) << other.service << other.account;
        EXPECT_EQ(keychain.remove(other), errSecItemNotFound);
        EXPECT_EQ(keychain.add(other, "theirs", KeychainAccessible::whenUnlocked), errSecSuccess);
    }
    // The original item is untouched by the four added beside it.
    EXPECT_EQ(keychain.copyMatching(query).data, "mine");
    for (const auto& other : others) {
        EXPECT_EQ(keychain.copyMatching(other).data, "theirs");
        EXPECT_EQ(keychain.remove(other), errSecSuccess);
    }
    EXPECT_EQ(keychain.remove(query), errSecSuccess);
}

TEST_F(SecretServiceKeychainTest, SessionStoreKeepsTheSessionInTheKeyring) {
    using tovik::SessionStore;
    tovik::StoredSession first{"token-1", "a@example.com", "free", Date::distantFuture()};
    tovik::StoredSession second{"token-2", "a@example.com", "pro", Date{1.5}};

    SessionStore::save(first);
    EXPECT_EQ(SessionStore::lastSaveStatus(), errSecSuccess);
    // A successful save writes no fallback file.
    EXPECT_FALSE(std::filesystem::exists(SessionStore::fallbackURL()));
    EXPECT_EQ(SessionStore::load(), first);
    // The keyring item under baseQuery holds the session's JSON as its data.
    EXPECT_EQ(Keychain::current().copyMatching(SessionStore::baseQuery()).data, first.toJSON());

    // Saving again replaces the first session rather than adding a second item.
    SessionStore::save(second);
    EXPECT_EQ(SessionStore::lastSaveStatus(), errSecSuccess);
    EXPECT_EQ(SessionStore::load(), second);

    SessionStore::clear();
    EXPECT_EQ(SessionStore::load(), std::nullopt);
    EXPECT_EQ(Keychain::current().copyMatching(SessionStore::baseQuery()).status, errSecItemNotFound);
}

} // namespace
} // namespace platform
