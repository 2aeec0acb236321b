#pragma once

#include "tests/support/TestKeychain.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace pandrel::test {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test program, and
// gives each test an empty one of its own (see FreshHome), so that no test sees the user's files.
class TestHome : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static const std::filesystem::path& root();
    // Empties the config, data, cache and state folders (every defaults suite, every container file).
    static void reset();
};

// Base fixture for tests that read or write settings, files or keychain items: each test starts with
// empty folders and an empty in-memory keychain.
class FreshHome : public testing::Test {
protected:
    void SetUp() override {
        TestHome::reset();
        TestKeychain::installFresh();
    }
};

} // namespace pandrel::test
