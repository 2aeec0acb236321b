#pragma once

// The mount host in a process of its own, as the service runs it, so that the resident memory read
// is the host's alone. Commands go to it one byte at a time, each answered once it is carried out:
// 'g' mounts and waits for the first pass of the working set; 'p' makes sure a pass of the working
// set began and ended after the command (two signals, two ended passes); end of input unmounts.

#include "bench/Mount.h"

#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pandrel::bench {

class HostProcess {
public:
    // Forks: call it before any thread starts.
    HostProcess(const std::filesystem::path& workDir, const platform::URL& server) {
        // Closed on exec, so that no program this process starts (the helper that unmounts a mount
        // of its own among them) keeps the host from reading the end of its commands.
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            std::_Exit(1);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            serve(toChild[0], fromChild[1], workDir, server);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        reports_ = fromChild[0];
    }
    ~HostProcess() {
        ::close(commands_); // a host process never told to start ends here too
        ::close(reports_);
        ::waitpid(pid_, nullptr, 0);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Sends the command and waits until it is carried out.
    void send(char command) {
        char c = command;
        if (::write(commands_, &c, 1) != 1 || ::read(reports_, &c, 1) != 1)
            throw std::runtime_error("the mount host process failed");
    }

    // A field of the process's /proc status in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
    long statusKiB(const char* field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with(field))
                return std::stol(line.substr(std::string_view(field).size()));
        return -1;
    }
    double rssMiB() const { return static_cast<double>(statusKiB("VmRSS:")) / 1024; }

private:
    [[noreturn]] static void serve(int commands, int reports, const std::filesystem::path& workDir,
                                   const platform::URL& server) {
        // A desktop of its own: nothing a host before it stored (the change cursor among them) is
        // found.
        ::setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (workDir / "data").c_str(), 1);
        {
            std::optional<Mount> mount;
            char c = 0;
            while (::read(commands, &c, 1) == 1) {
                if (c == 'g') {
                    mount.emplace(workDir, server, "token");
                    mount->start();
                } else if (c == 'p' && mount) {
                    auto& passes = mount->host().mount("vault")->workingSet();
                    for (int round = 0; round < 2; ++round) {
                        const auto before = passes.completedPasses();
                        passes.signal();
                        while (passes.completedPasses() == before)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                if (::write(reports, &c, 1) != 1)
                    std::_Exit(1);
            }
        }
        std::_Exit(0);
    }

    pid_t pid_ = 0;
    int commands_ = -1;
    int reports_ = -1;
};

} // namespace pandrel::bench
