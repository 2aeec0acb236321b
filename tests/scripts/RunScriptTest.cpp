#include "tests/support/FileModes.h"
#include "tests/support/LinkedBuild.h"
#include "tests/support/TestHome.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pandrel::test {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: the script starts a bus, the service and devservice, sanitized on a loaded machine.
constexpr auto startWait = std::chrono::seconds(120);
// For what follows a request or Ctrl-C at once.
constexpr auto replyWait = std::chrono::seconds(30);

struct Process {
    int pid;
    std::string command;
};

// The processes whose environment names this home: all that the script started, and what the
// session bus it started ran for it.
std::vector<Process> processesOf(const std::filesystem::path& home) {
    const std::string marker = "HOME=" + home.string();
    std::vector<Process> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        bool ours = false;
        for (std::string variable; !ours && std::getline(environment, variable, '\0');)
            ours = variable == marker;
        if (!ours)
            continue;
        std::ifstream commandLine(entry.path() / "cmdline", std::ios::binary);
        std::string command;
        std::getline(commandLine, command, '\0');
        found.push_back({std::stoi(name), command});
    }
    return found;
}

// This environment without a display or a session bus, as on a machine without a desktop.
std::vector<std::string> environmentWithoutDesktop() {
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        std::string variable(*v);
        std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && !name.starts_with("DBUS_") &&
            name != "JOURNAL_STREAM")
            variables.push_back(variable);
    }
    return variables;
}

// A program in a terminal of its own, as a user starts it: its output collected, keys typed to it.
class Terminal {
public:
    explicit Terminal(std::vector<std::string> argv) {
        auto variables = environmentWithoutDesktop();
        std::vector<char*> args;
        std::vector<char*> env;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& v : variables)
            env.push_back(v.data());
        env.push_back(nullptr);
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        if (pid_ > 0)
            reader_ = std::thread([this] { read(); });
    }
    ~Terminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        stopping_ = true;
        if (reader_.joinable())
            reader_.join();
        if (terminal_ >= 0)
            ::close(terminal_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0; }
    // The first group of the first match of the pattern in the output; nullopt when none came.
    std::optional<std::string> waitFor(const std::string& pattern, Clock::duration limit) {
        std::regex re(pattern);
        std::smatch match;
        std::unique_lock lock(mutex_);
        bool found = changed_.wait_until(lock, Clock::now() + limit,
                                         [&] { return std::regex_search(output_, match, re); });
        if (!found)
            return std::nullopt;
        return match.size() > 1 ? match.str(1) : match.str(0);
    }
    void type(std::string_view keys) {
        ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // True once the program ended within the limit.
    bool waitEnded(Clock::duration limit) {
        auto deadline = Clock::now() + limit;
        while (!ended_ && Clock::now() < deadline) {
            ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ended_;
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    void read() {
        char buffer[4096];
        while (!stopping_) {
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            ssize_t n = ::read(terminal_, buffer, sizeof buffer);
            if (n <= 0)
                return; // every program of the terminal is gone
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }

    int terminal_ = -1;
    int pid_ = -1;
    bool ended_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::thread reader_;
};

class RunScriptTest : public FreshHome {
protected:
    // Whatever is left of the run goes, also when the test failed.
    void TearDown() override {
        for (const auto& process : processesOf(TestHome::root()))
            ::kill(process.pid, SIGKILL);
    }
};

// A new user's first minutes: `make run` in a terminal, on a machine without a desktop (no display,
// no session bus). The script says where devservice listens; asking for a sign-in code shows the
// code in the same terminal; Ctrl-C stops everything it started, the service the bus started too.
TEST_F(RunScriptTest, TheSignInCodeAppearsInTheTerminalAndCtrlCStopsEverything) {
    const auto build = TestHome::root() / "build";
    linkBuild(PANDREL_BUILD_DIR, build);
    Terminal terminal({std::string(PANDREL_SOURCE_DIR) + "/scripts/run", build.string()});
    ASSERT_TRUE(terminal.started());

    auto url = terminal.waitFor("Pandrel is running against the local service at (http://[0-9.]+:[0-9]+)",
                                startWait);
    ASSERT_TRUE(url) << terminal.output();
    httplib::Client service(*url);
    auto asked = service.Post("/api/auth/app/start", R"({"email":"a@example.com"})", "application/json");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 200) << asked->body;
    EXPECT_TRUE(terminal.waitFor("code for a@example\\.com: [0-9]{6}", replyWait)) << terminal.output();

    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitEnded(replyWait)) << terminal.output();
    EXPECT_TRUE(terminal.waitFor("run: stopped", replyWait)) << terminal.output();
    auto deadline = Clock::now() + replyWait;
    auto left = processesOf(TestHome::root());
    while (!left.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = processesOf(TestHome::root());
    }
    for (const auto& process : left)
        ADD_FAILURE() << "left running: " << process.pid << " " << process.command;
}

// `make run` started under umask 0000, in a home whose XDG folders others may enter, as many desktops
// have them: nothing that the script, the programs and the service it starts leave there can be
// changed by another user.
TEST_F(RunScriptTest, UnderUmask0000NothingItLeavesInTheHomeIsWritableByOthers) {
    const auto home = TestHome::root();
    const auto build = home / "build";
    std::filesystem::remove_all(build); // an earlier test's
    linkBuild(PANDREL_BUILD_DIR, build);
    std::optional<Terminal> terminal;
    {
        ScopedUmask umask(0);
        terminal.emplace(
            std::vector<std::string>{std::string(PANDREL_SOURCE_DIR) + "/scripts/run", build.string()});
    }
    ASSERT_TRUE(terminal->started());
    ASSERT_TRUE(terminal->waitFor("Pandrel is running against the local service", startWait))
        << terminal->output();
    // The program has started once it has stored the server it was pointed at.
    const auto settings = home / "config/pandrel/K9QX4TWR2B.group.com.corvanta.pandrel.json";
    auto deadline = Clock::now() + replyWait;
    while (!std::filesystem::exists(settings) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(settings)) << terminal->output();
    EXPECT_THAT(writableByOthers(home), testing::IsEmpty());

    terminal->type("\x03");
    ASSERT_TRUE(terminal->waitEnded(replyWait)) << terminal->output();
    EXPECT_THAT(writableByOthers(home), testing::IsEmpty());
}

} // namespace
} // namespace pandrel::test
