#pragma once

#include "platform/keychain/Keychain.h"

namespace platform {

// The keychain over the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
class SecretServiceKeychain : public Keychain {
public:
    OSStatus add(const KeychainQuery& query, const std::string& data, KeychainAccessible accessible) override;
    Match copyMatching(const KeychainQuery& query) override;
    OSStatus remove(const KeychainQuery& query) override;
};

} // namespace platform
