/*
 * Keeps one session in a keychain item, writing a private file in the app-group container instead
 * when the keychain add fails; loading prefers the item, then the file. Each save records the
 * keychain status in a process-wide atomic read through lastSaveStatus. Decoding failures read as
 * no session instead of throwing.
 */
#include "kit/model/SessionStore.h"

#include "kit/model/AppConfig.h"
#include "platform/core/Directories.h"
#include "platform/core/FileWrite.h"

#include <fstream>
#include <sstream>

namespace tovik {
namespace {

// Starts at success, so lastSaveStatus reports success before any save.
std::atomic<platform::OSStatus> saveStatus{platform::errSecSuccess};

std::optional<StoredSession> decoded(std::string_view bytes) {
    try {
        return StoredSession::fromJSON(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

platform::KeychainQuery SessionStore::baseQuery() {
    return {std::string(AppConfig::keychainService), "session", std::string(AppConfig::appGroup), true};
}

std::filesystem::path SessionStore::fallbackURL() {
    // Without an app-group container the file lives in the application support directory.
    auto dir =
        platform::containerForAppGroup(AppConfig::appGroup).value_or(platform::applicationSupportDirectory());
    return dir / "session.json";
}

std::optional<StoredSession> SessionStore::load() {
    auto match = platform::Keychain::current().copyMatching(baseQuery());
    // An item that returns data is used even when it fails to decode; the file is read only when
    // the keychain gives no data.
    if (match.status == platform::errSecSuccess && match.data)
        return decoded(*match.data);
    std::ifstream in(fallbackURL(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Only a read error stops here; an empty file still goes to decoding.
    if (in.bad())
        return std::nullopt;
    return decoded(bytes.str());
}

void SessionStore::save(const StoredSession& session) {
    std::string json;
    try {
        json = session.toJSON();
    } catch (const std::exception&) {
        // A session that cannot be encoded changes neither the stored copies nor lastSaveStatus.
        return;
    }
    auto& keychain = platform::Keychain::current();
    // The old item is removed first so the add does not meet an existing one.
    keychain.remove(baseQuery());
    auto status = keychain.add(baseQuery(), json, platform::KeychainAccessible::afterFirstUnlock);
    saveStatus = status;
    std::error_code ec;
    if (status != platform::errSecSuccess) {
        platform::replaceFile(fallbackURL(), json, 0600, true); // private from the moment it exists
        // This also narrows the mode of a file that already existed; any error goes to ec and is
        // ignored.
        std::filesystem::permissions(
            fallbackURL(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    } else {
        // With the keychain holding the session, the file copy is deleted; a failure is ignored.
        std::filesystem::remove(fallbackURL(), ec);
    }
}

void SessionStore::clear() {
    // Both copies are removed whichever one holds the session; a failure removing the file is
    // ignored.
    platform::Keychain::current().remove(baseQuery());
    std::error_code ec;
    std::filesystem::remove(fallbackURL(), ec);
}

platform::OSStatus SessionStore::lastSaveStatus() {
    return saveStatus;
}
void SessionStore::setLastSaveStatus(platform::OSStatus status) {
    saveStatus = status;
}

} // namespace tovik
