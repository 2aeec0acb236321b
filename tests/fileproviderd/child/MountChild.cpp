// The vault mounted in a process of its own, for tests that kill the service mid-write:
//   fileproviderd_mount_child STATE_FOLDER MOUNT_POINT MODULE [MAX_FILE_BYTES]
// It signs in with the token in PANDREL_TEST_TOKEN (an in-memory keychain) against the server of the
// settings of the HOME it inherits, prints "mounted" once the vault is up and serves until SIGTERM.
// MAX_FILE_BYTES caps the size of every file it writes (RLIMIT_FSIZE), so that a write through the
// mount fails as a full disk would.
#include "fileproviderd/MountHost.h"
#include "kit/model/SessionStore.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/MemoryKeychain.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 4 || !std::getenv("PANDREL_TEST_TOKEN"))
        return 2;
    if (argc > 4) {
        const rlim_t limit = std::strtoull(argv[4], nullptr, 10);
        const rlimit cap{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN); // a write past the cap fails with EFBIG instead of ending us
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0)
            return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // every thread made from here on leaves it to sigwait

    auto keychain = std::make_shared<platform::MemoryKeychain>();
    platform::Keychain::install(keychain);
    tovik::SessionStore::save(
        {std::getenv("PANDREL_TEST_TOKEN"), "ada@example.com", "free", platform::Date::distantFuture()});

    platform::fileproviderd::MountSettings settings;
    settings.stateFolder = argv[1];
    const std::filesystem::path mountPoint = argv[2];
    settings.mountPoint = [mountPoint](const platform::FileProviderDomain&) { return mountPoint; };
    settings.module = argv[3];
    settings.keychain = keychain;
    settings.dataDirs = {};
    settings.uploadDelay = std::chrono::milliseconds(50);
    {
        platform::fileproviderd::MountHost host(settings);
        host.apply({{"vault", "Pandrel", true}});
        host.settle();
        if (!host.mount("vault"))
            return 1;
        std::puts("mounted");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    }
    return 0;
}
