/*
 * Checks that SecretServiceKeychain answers errSecNotAvailable quickly when no session bus
 * replies, rather than waiting for one. DeafSocket makes a unix socket file that either refuses
 * connections or accepts them and stays silent. The first test varies DBUS_SESSION_BUS_ADDRESS and
 * whether a refusing socket sits at the runtime bus path, and times all cases together; the second
 * points the address at a silent socket.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

using pandrel::test::FreshHome;
using pandrel::test::ScopedEnv;
using pandrel::test::TestHome;
using SecretServiceKeychainTest = FreshHome;
using Clock = std::chrono::steady_clock;

// A unix socket where no bus answers: it refuses connections, or (listening) takes them and stays silent.
class DeafSocket {
public:
    // A socket that is bound but not listening makes each connect to its path fail with a refusal.
    DeafSocket(const std::filesystem::path& path, bool listening) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path's end, and the zeroed address keeps that last
        // byte NUL, so an overlong path is cut off rather than left unterminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            // With a backlog of 4, the kernel completes connections that nobody accepts, so a
            // client connects and then waits for a reply that never comes.
            EXPECT_EQ(::listen(fd_, 4), 0);
        }
    }
    // Closing the descriptor leaves the socket file behind, which is why each case removes it.
    ~DeafSocket() { ::close(fd_); }
    // Copying is deleted so the descriptor is closed exactly once.
    DeafSocket(const DeafSocket&) = delete;
    DeafSocket& operator=(const DeafSocket&) = delete;

private:
    int fd_;
};

TEST_F(SecretServiceKeychainTest, WithoutABusEveryCallIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> address; // DBUS_SESSION_BUS_ADDRESS
        bool refusingSocket;                // at $XDG_RUNTIME_DIR/bus
    };
    const auto runtime = TestHome::root() / "runtime";
    const std::vector<Case> cases = {
        {"no address, no socket", std::nullopt, false},
        {"no address, a socket nobody serves", std::nullopt, true},
        {"an address where nothing is", "unix:path=" + (runtime / "nothing").string(), false},
        {"an address that would launch a bus", "autolaunch:", false},
    };
    const KeychainQuery query{"pandrel.test", "someone", "group.test", true};
    SecretServiceKeychain keychain;
    auto start = Clock::now();
    for (const auto& c : cases) {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        // Held in an optional so a socket exists only for cases that need one and is closed at the
        // end of each iteration.
        std::optional<DeafSocket> bus;
        if (c.refusingSocket)
            bus.emplace(runtime / "bus", false);
        EXPECT_EQ(keychain.add(query, "data", KeychainAccessible::afterFirstUnlock), errSecNotAvailable)
            << c.name;
        EXPECT_EQ(keychain.copyMatching(query).status, errSecNotAvailable) << c.name;
        EXPECT_EQ(keychain.copyMatching(query).data, std::nullopt) << c.name;
        EXPECT_EQ(keychain.remove(query), errSecNotAvailable) << c.name;
        // std::filesystem::remove returns false rather than throwing when no file was made.
        std::filesystem::remove(runtime / "bus");
    }
    // Nothing waited for an answer: no bus was launched and no call ran into its time limit.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SecretServiceKeychainTest, ABusThatNeverAnswersIsGivenUpWithinTheTimeLimit) {
    const auto path = TestHome::root() / "runtime" / "silent";
    DeafSocket bus(path, true);
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.string());
    auto start = Clock::now();
    // The silent socket takes the connection, so only the keychain's own time limit ends this
    // call.
    EXPECT_EQ(SecretServiceKeychain().copyMatching({"s", "a", "g", true}).status, errSecNotAvailable);
    // Well short of the bus's own 25-second call timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
}

} // namespace
} // namespace platform
