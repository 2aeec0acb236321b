/*
 * Checks that SessionStore keeps one StoredSession as JSON in a keychain item, or in a fallback
 * file when the keychain refuses the add or is absent. The helpers read and write the item and the
 * file directly, so tests can see what save wrote and plant what load reads. load prefers a
 * readable item over the file, save records the keychain status it got, and clear removes both.
 */
#include "kit/model/SessionStore.h"

#include "kit/model/AppConfig.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace tovik {
namespace {

using pandrel::test::TestHome;
using pandrel::test::TestKeychain;
using platform::Date;
namespace fs = std::filesystem;

class SessionStoreTest : public pandrel::test::FreshHome {
protected:
    // The two sessions differ in every field, so a load shows which one was stored.
    const StoredSession first{"token-1", "a@example.com", "free", Date::distantFuture()};
    const StoredSession second{"token-2", "b@example.com", "pro", Date{0}};

    static std::optional<std::string> item() {
        return TestKeychain::current().copyMatching(SessionStore::baseQuery()).data;
    }
    static void putItem(const std::string& data) {
        TestKeychain::current().add(SessionStore::baseQuery(), data,
                                    platform::KeychainAccessible::afterFirstUnlock);
    }
    static std::optional<std::string> file() {
        std::ifstream in(SessionStore::fallbackURL(), std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void putFile(const std::string& data) {
        fs::create_directories(SessionStore::fallbackURL().parent_path());
        std::ofstream(SessionStore::fallbackURL(), std::ios::binary) << data;
    }
    static unsigned fileMode() {
        struct stat st {};
        ::stat(SessionStore::fallbackURL().c_str(), &st);
        // Keeps only the permission bits so the mode compares directly with 0600.
        return st.st_mode & 07777;
    }
};

// Pins the keychain query (service, account, the app group as access group, and the trailing flag)
// and the fallback path under data and the app group in the test home.
TEST_F(SessionStoreTest, TheItemAndTheFileAreTheOnesBothProgramsShare) {
    EXPECT_EQ(SessionStore::baseQuery(), (platform::KeychainQuery{"com.corvanta.pandrel.session", "session",
                                                                  std::string(AppConfig::appGroup), true}));
    EXPECT_EQ(SessionStore::fallbackURL(), TestHome::root() / "data" / AppConfig::appGroup / "session.json");
}

TEST_F(SessionStoreTest, NothingStoredLoadsNothingAndClearsWithoutTrouble) {
    EXPECT_EQ(SessionStore::load(), std::nullopt);
    SessionStore::clear();
    EXPECT_EQ(SessionStore::load(), std::nullopt);
    EXPECT_EQ(TestKeychain::current().count(), 0u);
    EXPECT_FALSE(fs::exists(SessionStore::fallbackURL()));
}

TEST_F(SessionStoreTest, SavesIntoTheKeychainReplacingTheSessionBefore) {
    SessionStore::save(first);
    SessionStore::save(second);
    EXPECT_EQ(SessionStore::lastSaveStatus(), platform::errSecSuccess);
    EXPECT_EQ(item(), second.toJSON());
    EXPECT_EQ(TestKeychain::current().count(), 1u);
    EXPECT_FALSE(fs::exists(SessionStore::fallbackURL()));
    EXPECT_EQ(SessionStore::load(), second);

    SessionStore::clear();
    EXPECT_EQ(SessionStore::load(), std::nullopt);
    EXPECT_EQ(TestKeychain::current().count(), 0u);
}

// The planted file is readable by others, and save must rewrite it with mode 0600 rather than keep
// the old permissions. Once a later save reaches the keychain, the fallback file is deleted.
TEST_F(SessionStoreTest, RefusedKeychainFallsBackToAPrivateFileUntilASaveSucceeds) {
    putFile("left by someone else"); // readable by others: the save must not inherit that
    fs::permissions(SessionStore::fallbackURL(), fs::perms(0644));
    // The keychain refuses adds with this status, and save reports the same status through
    // lastSaveStatus.
    TestKeychain::current().refuseAdds(-34018);
    SessionStore::save(first);
    EXPECT_EQ(SessionStore::lastSaveStatus(), -34018);
    EXPECT_EQ(TestKeychain::current().count(), 0u);
    EXPECT_EQ(file(), first.toJSON());
    EXPECT_EQ(fileMode(), 0600u);
    EXPECT_EQ(SessionStore::load(), first);

    TestKeychain::current().refuseAdds(platform::errSecSuccess);
    SessionStore::save(second);
    EXPECT_EQ(SessionStore::lastSaveStatus(), platform::errSecSuccess);
    EXPECT_FALSE(fs::exists(SessionStore::fallbackURL()));
    EXPECT_EQ(SessionStore::load(), second);
}

// Bad payloads include text that is not JSON, a session with no expiresAt, an expiry stored as a
// string, and empty data. Each one is tried as the file alone, then as the item over a file that
// would decode.
TEST_F(SessionStoreTest, AnUndecodableSessionLoadsAsNone) {
    const std::vector<std::string> bad = {
        "not json",
        R"({"token":"t","email":"e","tier":"free"})",
        R"({"token":"t","email":"e","tier":"free","expiresAt":"63113904000"})",
        "",
    };
    for (const auto& data : bad) {
        // Home and keychain are reset every round, so an earlier round's item or file cannot
        // satisfy this load.
        TestHome::reset();
        TestKeychain::installFresh();
        putFile(data);
        EXPECT_EQ(SessionStore::load(), std::nullopt) << "file: " << data;
        // A readable item wins over the file, even when it does not decode.
        putFile(first.toJSON());
        putItem(data);
        EXPECT_EQ(SessionStore::load(), std::nullopt) << "item: " << data;
    }
}

TEST_F(SessionStoreTest, ClearRemovesTheItemAndTheFile) {
    putItem(first.toJSON());
    putFile(second.toJSON());
    SessionStore::clear();
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_FALSE(fs::exists(SessionStore::fallbackURL()));
}

// Neither session can be encoded, so save must leave the item, the file and the status alone. The
// status is preset to -1 to reveal any write, then restored for later tests.
TEST_F(SessionStoreTest, ASessionThatCannotBeEncodedIsNotSaved) {
    putItem(first.toJSON());
    SessionStore::setLastSaveStatus(-1);
    SessionStore::save(StoredSession{"\xff\xfe", "a@example.com", "free", Date{0}}); // not UTF-8
    SessionStore::save(StoredSession{"t", "a@example.com", "free", Date{std::nan("")}});
    EXPECT_EQ(SessionStore::lastSaveStatus(), -1);
    EXPECT_EQ(item(), first.toJSON());
    EXPECT_FALSE(fs::exists(SessionStore::fallbackURL()));
    SessionStore::setLastSaveStatus(platform::errSecSuccess);
}

// With no session bus and no keychain installed, save reports errSecNotAvailable and uses the
// file. The test keychain is reinstalled at the end for later tests.
TEST_F(SessionStoreTest, WithoutASecretServiceTheSessionLivesInTheFile) {
    pandrel::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt); // and no bus in XDG_RUNTIME_DIR
    platform::Keychain::install(nullptr);
    SessionStore::save(first);
    EXPECT_EQ(SessionStore::lastSaveStatus(), platform::errSecNotAvailable);
    EXPECT_EQ(file(), first.toJSON());
    EXPECT_EQ(SessionStore::load(), first);
    SessionStore::clear();
    EXPECT_EQ(SessionStore::load(), std::nullopt);
    TestKeychain::installFresh();
}

} // namespace
} // namespace tovik
