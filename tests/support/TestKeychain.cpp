/*
 * Keeps the process's in-memory keychain in one static pointer, which installFresh replaces and
 * current reads.
 */
#include "tests/support/TestKeychain.h"

#include <memory>

namespace pandrel::test {
namespace {

std::shared_ptr<platform::MemoryKeychain>& installed() {
    static std::shared_ptr<platform::MemoryKeychain> keychain;
    return keychain;
}

} // namespace

platform::MemoryKeychain& TestKeychain::installFresh() {
    // The static pointer keeps the new keychain alive; replacing it drops this holder's share of
    // the previous keychain.
    installed() = std::make_shared<platform::MemoryKeychain>();
    platform::Keychain::install(installed());
    return *installed();
}

platform::MemoryKeychain& TestKeychain::current() {
    return *installed();
}

} // namespace pandrel::test
