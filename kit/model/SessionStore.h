#pragma once

#include "kit/model/StoredSession.h"
#include "platform/keychain/Keychain.h"

#include <atomic>
#include <filesystem>
#include <optional>

namespace tovik {

// Keeps the one stored session in the keychain, shared by both programs, with a private fallback
// file in the app-group container for when the keychain refuses the item.
struct SessionStore {
    static platform::KeychainQuery baseQuery();
    static std::filesystem::path fallbackURL();

    // The session of the keychain item, else of the fallback file; never fails.
    static std::optional<StoredSession> load();
    // Stores the session; the keychain's answer stays in lastSaveStatus.
    static void save(const StoredSession& session);
    // Removes the keychain item and the fallback file.
    static void clear();

    static platform::OSStatus lastSaveStatus();
    static void setLastSaveStatus(platform::OSStatus status);
};

} // namespace tovik
