/*
 * Checks that once the default collection of a private keyring is locked, Keychain calls answer
 * with errSecInteractionNotAllowed instead of prompting. SessionStore then saves to a fallback
 * file, and load still returns the session from that file.
 */
#include "kit/model/SessionStore.h"
#include "platform/keychain/Keychain.h"
#include "tests/support/PrivateKeyring.h"

#include <libsecret/secret.h>

namespace platform {
namespace {

using pandrel::test::PrivateKeyring;
using LockedKeyringTest = PrivateKeyring;

// Locks the default collection, as the desktop does on request. Only a prompt could unlock it again,
// which is why this program runs on a keyring of its own.
void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    // error is read only when a call returns null, that is, when it failed.
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << error->message;
    // A one-element GList built on the stack, holding only the collection to lock.
    GList objects{collection, nullptr, nullptr};
    // The synchronous call returns how many objects it locked, so 1 means the collection is now
    // locked.
    EXPECT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1);
    g_object_unref(collection);
    g_object_unref(service);
}

TEST_F(LockedKeyringTest, AnswersWithoutPromptingAndTheSessionFallsBackToTheFile) {
    auto& keychain = Keychain::current();
    const KeychainQuery stored{"pandrel.test", "stored", "group.test", true};
    const KeychainQuery unstored{"pandrel.test", "unstored", "group.test", true};
    ASSERT_EQ(keychain.add(stored, "secret", KeychainAccessible::afterFirstUnlock), errSecSuccess);
    lockDefaultCollection();

    EXPECT_EQ(keychain.copyMatching(stored).status, errSecInteractionNotAllowed);
    EXPECT_EQ(keychain.remove(stored), errSecInteractionNotAllowed);
    // While locked, adding an item that already exists still reports a duplicate, but adding a new
    // one is refused.
    EXPECT_EQ(keychain.add(stored, "again", KeychainAccessible::afterFirstUnlock), errSecDuplicateItem);
    EXPECT_EQ(keychain.add(unstored, "new", KeychainAccessible::afterFirstUnlock),
              errSecInteractionNotAllowed);

    tovik::StoredSession session{"token", "a@example.com", "free", Date{0}};
    tovik::SessionStore::save(session);
    // The save reports the keyring's refusal, yet it still writes the fallback file, which load
    // then reads.
    EXPECT_EQ(tovik::SessionStore::lastSaveStatus(), errSecInteractionNotAllowed);
    EXPECT_TRUE(std::filesystem::exists(tovik::SessionStore::fallbackURL()));
    EXPECT_EQ(tovik::SessionStore::load(), session);
}

} // namespace
} // namespace platform
