/*
 * Starts the mount child with posix_spawn, passing the state folder, mount point, module and an
 * optional size cap as arguments and the token in the environment. It blocks until the child
 * writes "mounted" on its standard output. kill() and the destructor send SIGKILL, reap the child
 * and wait up to 10 seconds for the mount to go. If it stays, they force a lazy unmount with
 * fusermount3. pid_ of -1 marks that no child is running.
 */
#include "tests/fileproviderd/MountProcess.h"

#include "fileproviderd/FuseSession.h"
#include "tests/fileproviderd/MountedVault.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pandrel::test {

MountProcess::MountProcess(const std::filesystem::path& stateFolder, const std::filesystem::path& mountPoint,
                           const std::filesystem::path& module, const std::string& token,
                           std::optional<std::size_t> maxFileBytes)
    : mountPoint_(mountPoint) {
    std::vector<std::string> arguments{PANDREL_MOUNT_CHILD, stateFolder.string(), mountPoint.string(),
                                       module.string()};
    if (maxFileBytes)
        arguments.push_back(std::to_string(*maxFileBytes));
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The token comes first, and any inherited PANDREL_TEST_TOKEN is dropped, so the child sees
    // only this value.
    std::vector<std::string> environment{"PANDREL_TEST_TOKEN=" + token};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("PANDREL_TEST_TOKEN="))
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec so the read end does not reach the child; adddup2 then gives the
    // child the write end as its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    std::string said;
    pollfd ready{out[0], POLLIN, 0};
    char buffer[64];
    // Stops when "mounted\n" has been read, when 30 seconds pass with nothing to read (the wait
    // restarts after each chunk), or on end of file or error.
    while (said.find("mounted\n") == std::string::npos && ::poll(&ready, 1, 30'000) == 1) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (said.find("mounted\n") == std::string::npos) {
        // A child that never reported is killed, so no stray process or mount is left behind.
        kill();
        throw std::runtime_error("the mount process did not come up");
    }
}

MountProcess::~MountProcess() {
    if (pid_ > 0)
        kill();
}

void MountProcess::kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Marks the child as gone, so the destructor does not signal or wait again.
    pid_ = -1;
    // The kernel lets go of the mount once the process is gone (auto_unmount).
    if (!eventually([&] { return !platform::fileproviderd::FuseSession::isMountPoint(mountPoint_); },
                    std::chrono::seconds(10)))
        shell("fusermount3 -u -z " + sh(mountPoint_));
}

} // namespace pandrel::test
