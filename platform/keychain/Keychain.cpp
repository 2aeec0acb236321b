/*
 * Chooses the process's keychain: one installed under a mutex, or else a SecretServiceKeychain
 * built on first use.
 */
#include "platform/keychain/Keychain.h"

#include "platform/keychain/SecretServiceKeychain.h"

#include <mutex>

namespace platform {
namespace {

std::mutex installMutex;
std::shared_ptr<Keychain>& installed() {
    static std::shared_ptr<Keychain> k;
    return k;
}

} // namespace

Keychain& Keychain::current() {
    {
        std::lock_guard lock(installMutex);
        if (auto& k = installed())
            return *k;
    }
    // Built once, the first time nothing is installed. It is the same object on every later call.
    static SecretServiceKeychain secretService;
    return secretService;
}

void Keychain::install(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(installMutex);
    installed() = std::move(keychain);
}

} // namespace platform
