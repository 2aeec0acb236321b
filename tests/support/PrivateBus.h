#pragma once

#include <cstdlib>
#include <string_view>

namespace pandrel::test {

// Keeps a test program to the private session bus of tests/support/with-keyring (which names it in
// PANDREL_TEST_BUS): on any other bus, or none, the program gets an address that leads nowhere, so
// that a test never reaches the user's file manager or services.
inline void usePrivateBusOnly() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* privateBus = std::getenv("PANDREL_TEST_BUS");
    if (!bus || !privateBus || std::string_view(bus) != privateBus) {
        unsetenv("PANDREL_TEST_BUS");
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pandrel-test-bus", 1);
    }
}

} // namespace pandrel::test
