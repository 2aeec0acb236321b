#pragma once

#include "tests/support/TestHome.h"

namespace pandrel::test {

// Base fixture for tests of the real Secret Service, installed as the keychain. They run only on the
// private bus and keyring that tests/support/with-keyring sets up, never on the user's.
class PrivateKeyring : public FreshHome {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace pandrel::test
