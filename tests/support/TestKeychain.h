#pragma once

#include "platform/keychain/MemoryKeychain.h"

namespace pandrel::test {

// The keychain of every test program: one held in memory, so that no test reaches the user's keychain.
struct TestKeychain {
    // Installs an empty in-memory keychain for the process and returns it.
    static platform::MemoryKeychain& installFresh();
    // The in-memory keychain installed last.
    static platform::MemoryKeychain& current();
};

} // namespace pandrel::test
