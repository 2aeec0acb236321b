#pragma once

#include "platform/keychain/Keychain.h"

#include <map>
#include <mutex>
#include <tuple>

namespace platform {

// A keychain held in memory, for tests. It can be told to refuse adds with a status.
class MemoryKeychain : public Keychain {
public:
    OSStatus add(const KeychainQuery& query, const std::string& data, KeychainAccessible accessible) override;
    Match copyMatching(const KeychainQuery& query) override;
    OSStatus remove(const KeychainQuery& query) override;

    // Every later add fails with this status; errSecSuccess lets them through again.
    void refuseAdds(OSStatus status);
    std::size_t count() const;

private:
    using Key = std::tuple<std::string, std::string, std::string, bool>;
    static Key keyOf(const KeychainQuery& q) {
        return {q.service, q.account, q.accessGroup, q.useDataProtectionKeychain};
    }

    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    OSStatus refusal_ = errSecSuccess;
};

} // namespace platform
