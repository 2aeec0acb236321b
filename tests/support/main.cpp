/*
 * Registers TestHome as the global environment and installs an in-memory keychain before any test
 * runs.
 */
#include "tests/support/TestHome.h"
#include "tests/support/TestKeychain.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new pandrel::test::TestHome); // gtest owns it
    pandrel::test::TestKeychain::installFresh();
    return RUN_ALL_TESTS();
}
