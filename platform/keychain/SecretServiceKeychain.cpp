#include "platform/keychain/SecretServiceKeychain.h"

// Placeholder until the libsecret implementation lands: behaves as a keychain that is not there.
namespace platform {

OSStatus SecretServiceKeychain::add(const KeychainQuery&, const std::string&, KeychainAccessible) {
    return errSecNotAvailable;
}
Keychain::Match SecretServiceKeychain::copyMatching(const KeychainQuery&) { return {errSecNotAvailable, {}}; }
OSStatus SecretServiceKeychain::remove(const KeychainQuery&) { return errSecNotAvailable; }

} // namespace platform
