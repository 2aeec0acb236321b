/*
 * Makes keychain tests run only on the private bus, with the real Secret Service installed as the
 * keychain.
 */
#include "tests/support/PrivateKeyring.h"

#include "platform/keychain/Keychain.h"

#include <cstdlib>
#include <string_view>

namespace pandrel::test {

void PrivateKeyring::SetUp() {
    FreshHome::SetUp();
    const char* privateBus = std::getenv("PANDREL_TEST_BUS");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty address counts as none; GTEST_FAIL returns before the Secret Service is installed.
    if (!privateBus || !bus || !*bus || std::string_view(privateBus) != bus)
        GTEST_FAIL() << "not on a private keyring: run this program through tests/support/with-keyring";
    platform::Keychain::install(nullptr); // the Secret Service, as the programs have it
}

void PrivateKeyring::TearDown() {
    TestKeychain::installFresh();
}

} // namespace pandrel::test
