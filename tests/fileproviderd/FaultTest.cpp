// The mount under faults: a service that stops answering while programs wait on it, a full disk
// under the mount's state. Each scenario forces its fault, runs the user's commands through it,
// lifts the fault, and then compares what the service holds with what the mount shows, byte for
// byte.
#include "tests/fileproviderd/MountedVault.h"

#include <csignal>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/wait.h>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;

// Folders and files by their path from the top ("Docs/", "Docs/report.txt"); a folder's path ends
// in "/" and has no contents.
using Tree = std::map<std::string, std::string>;

class Faults;

// How a scenario's fault is forced.
struct Fault {
    enum Kind {
        none,
        // The service stops before the route runs (as when it is stopped): the change is made
        // once it goes on, whoever still waits for it.
        heldRequest,
        // The route runs and its reply is held: the change is made, the answer comes late.
        heldReply,
        // The mount's state lies on a file system of a few MiB, which the set-up or the commands
        // fill; lifting the fault removes what the set-up put there.
        fullStateDisk,
    } kind = none;
    std::string method{}, path{}; // the held route (the path a regular expression)
};

// A command of the user, run by sh in the mount's top folder.
struct Command {
    std::string line;
    bool interrupted = false; // gets SIGINT while the service withholds its answer
    bool succeeds = true;     // exits with 0; else it fails (an interrupted one may die of SIGINT)
    std::string says{};       // a text its output holds
};

struct Scenario {
    std::string name;
    std::function<void(Faults&)> setUp; // with the mount up, before the fault
    Fault fault;
    // Under a held request or reply the commands run side by side, each started once the one
    // before waits on the mount; otherwise one after the other.
    std::vector<Command> commands;
    Tree service; // afterwards: the fault lifted and a change pass run
    Tree mount;
    std::function<void(Faults&)> then{}; // further checks afterwards
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Contents as a tree keeps them: long ones by their size and a hash of every byte, so that a
// failure prints a line and not megabytes.
std::string kept(const std::string& contents) {
    if (contents.size() <= 256)
        return contents;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : contents)
        hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(contents.size()) + " bytes, FNV-1a " + std::to_string(hash);
}

const Tree seeded = {{"Docs/", ""}, {"Docs/report.txt", "first draft\n"}};

// A program started from the mount's top folder; its output goes to a file.
struct Running {
    pid_t pid = -1;
    std::filesystem::path output;
    std::optional<int> status; // waitpid's, once it ended
};

class Faults : public MountedVault, public testing::WithParamInterface<Scenario> {
public:
    // Fills the state's file system to the last block.
    void fillStateDisk() {
        shell("head -c 64M /dev/zero > " + sh(smallDisk / "filler"));
        ASSERT_LT(freeStateSpace(), 64 * 1024);
    }
    std::int64_t freeStateSpace() const {
        struct statvfs st {};
        ::statvfs(settings.stateFolder.c_str(), &st);
        return static_cast<std::int64_t>(st.f_bavail * st.f_frsize);
    }
    // What the service holds and what the mount shows, byte for byte.
    void expectTrees(const Tree& onService, const Tree& inMount) {
        EXPECT_EQ(serviceTree(), onService);
        EXPECT_EQ(mountTree(), inMount);
    }
    // Looks the path up through the mount, so that the kernel keeps its entries: a program that
    // opens it later waits on nothing but the open.
    void look(const std::string& relative) { ASSERT_EQ(shell("ls -l " + sh(at(relative))).status, 0); }

protected:
    void seed() override {
        api->createFolder("Docs", std::nullopt);
        upload("report.txt", "first draft\n", api->folders(std::nullopt).front().id);
        if (GetParam().fault.kind == Fault::fullStateDisk) {
            smallDisk = scratch / "state";
            std::filesystem::create_directories(smallDisk);
            if (shell("mount -t tmpfs -o size=4m,mode=0700 pandrel-state " + sh(smallDisk)).status != 0) {
                smallDisk.clear();
                GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
            }
            settings.stateFolder = smallDisk;
        }
    }

    // A scenario that failed half-way may leave a hold, programs and the small disk behind.
    void TearDown() override {
        try {
            service.release(); // the mount's handlers waiting on it can end
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        for (auto& r : running_)
            if (!r.status)
                ::kill(r.pid, SIGKILL);
        stopHost(); // unmounting ends what the kill could not
        for (auto& r : running_)
            if (!r.status)
                ::waitpid(r.pid, nullptr, 0);
        if (!smallDisk.empty() && shell("umount " + sh(smallDisk)).status != 0)
            shell("umount -l " + sh(smallDisk));
        MountedVault::TearDown();
    }

    Running& start(const std::string& line) {
        Running r;
        r.output = TestHome::root() / ("command-" + std::to_string(running_.size()));
        const std::string script = "cd " + sh(mountPoint) + " && exec " + line;
        std::vector<const char*> argv{"sh", "-c", script.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, r.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int failed =
            ::posix_spawnp(&r.pid, "sh", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            throw std::runtime_error("cannot start sh");
        running_.push_back(r);
        return running_.back();
    }

    static bool ended(Running& r) {
        int status = 0;
        if (!r.status && ::waitpid(r.pid, &status, WNOHANG) == r.pid)
            r.status = status;
        return r.status.has_value();
    }

    // The process's state letter in /proc ('S' or 'D' while it waits in the kernel).
    static char state(const Running& r) {
        std::ifstream in("/proc/" + std::to_string(r.pid) + "/stat");
        std::string line;
        std::getline(in, line);
        auto close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
    }

    static std::string output(const Running& r) {
        std::ifstream in(r.output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Tree serviceTree(const std::optional<std::string>& folder = std::nullopt,
                     const std::string& prefix = "") {
        Tree tree;
        for (const auto& f : api->folders(folder)) {
            tree[prefix + f.name + "/"] = "";
            tree.merge(serviceTree(f.id, prefix + f.name + "/"));
        }
        for (const auto& f : api->files(folder))
            tree[prefix + f.name] = kept(serviceContents(f.id));
        return tree;
    }

    Tree mountTree() {
        Tree tree;
        auto listed = shell("cd " + sh(mountPoint) + " && find . -mindepth 1 -printf '%y %P\\n'");
        EXPECT_EQ(listed.status, 0) << listed.output;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) {
            const auto path = line.substr(2);
            if (line[0] == 'd')
                tree[path + "/"] = "";
            else
                tree[path] = kept(shell("cat " + sh(at(path))).output);
        }
        return tree;
    }

    std::filesystem::path smallDisk; // the state's own file system, for a full disk

private:
    std::deque<Running> running_; // stays where it is while more start
};

TEST_P(Faults, TheServiceAndTheMountAgreeAfterward) {
    const auto& s = GetParam();
    if (s.setUp)
        s.setUp(*this);
    const bool held = s.fault.kind == Fault::heldRequest || s.fault.kind == Fault::heldReply;
    if (held)
        service.hold(s.fault.kind == Fault::heldRequest ? LocalService::Hold::request
                                                        : LocalService::Hold::reply,
                     s.fault.method, s.fault.path);

    std::vector<std::reference_wrapper<Running>> started;
    for (const auto& command : s.commands) {
        SCOPED_TRACE(command.line);
        Running& r = start(command.line);
        started.push_back(r);
        if (held) {
            // The service has the request, and the program waits on the mount.
            ASSERT_TRUE(eventually([&] {
                return service.held() > 0 && (state(r) == 'S' || state(r) == 'D');
            })) << "state "
                << state(r) << ", " << output(r);
        } else {
            ASSERT_TRUE(eventually([&] { return ended(r); }, 60s));
        }
    }
    for (std::size_t i = 0; i < s.commands.size(); ++i)
        if (s.commands[i].interrupted) {
            Running& r = started[i];
            ::kill(r.pid, SIGINT);
            // It ends while the service still withholds its answer.
            EXPECT_TRUE(eventually([&] { return ended(r); }, 20s))
                << s.commands[i].line << " still waits, in state " << state(r);
        }
    if (held)
        service.release();
    for (std::size_t i = 0; i < s.commands.size(); ++i) {
        const auto& command = s.commands[i];
        SCOPED_TRACE(command.line);
        Running& r = started[i];
        ASSERT_TRUE(eventually([&] { return ended(r); }, 60s));
        const int status = *r.status;
        const bool exited = WIFEXITED(status);
        if (command.interrupted)
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                        (exited && WEXITSTATUS(status) != 0))
                << output(r);
        else
            EXPECT_TRUE(exited && (WEXITSTATUS(status) == 0) == command.succeeds) << output(r);
        EXPECT_NE(output(r).find(command.says), std::string::npos) << output(r);
    }

    if (!smallDisk.empty())
        std::filesystem::remove(smallDisk / "filler");
    syncNow();
    expectTrees(s.service, s.mount);
    if (s.then)
        s.then(*this);
}

Tree with(Tree tree, const Tree& more) {
    tree.insert(more.begin(), more.end());
    return tree;
}

const Scenario scenarios[] = {
    {"AMoveWhileTheServiceIsStoppedIsInterruptedAndShownOnceMade",
     [](Faults& t) { t.look("Docs"); },
     {Fault::heldRequest, "POST", "/api/vault/files/[^/]+/rename"},
     {{"mv Docs/report.txt Docs/summary.txt", true, false}},
     {{"Docs/", ""}, {"Docs/summary.txt", "first draft\n"}},
     {{"Docs/", ""}, {"Docs/summary.txt", "first draft\n"}}},
    {"ADeleteInterruptedBeforeItReachedTheServiceIsNeverMade",
     [](Faults& t) { t.look("Docs"); },
     {Fault::heldReply, "GET", "/api/vault/items/[^/]+"},
     {{"rm Docs/report.txt", true, false}},
     seeded,
     seeded},
    {"ADeleteWhoseReplyIsLateIsInterruptedAndShownOnceMade",
     [](Faults& t) { t.look("Docs"); },
     {Fault::heldReply, "DELETE", "/api/vault/files/[^/]+"},
     {{"rm Docs/report.txt", true, false}},
     {{"Docs/", ""}},
     {{"Docs/", ""}}},
    {"AFolderMadeWhoseReplyIsLateIsInterruptedAndShownOnceMade",
     nullptr,
     {Fault::heldReply, "POST", "/api/vault/folders"},
     {{"mkdir New", true, false}},
     with(seeded, {{"New/", ""}}),
     with(seeded, {{"New/", ""}})},
    {"AnOpenWaitingForItsDownloadIsInterrupted",
     [](Faults& t) { t.look("Docs/report.txt"); },
     {Fault::heldReply, "GET", "/dl/.+"},
     {{"cat Docs/report.txt", true, false}},
     seeded,
     seeded},
    {"AnInterruptedOpenLeavesTheDownloadToTheOthersWaitingForIt",
     [](Faults& t) { t.look("Docs/report.txt"); },
     {Fault::heldReply, "GET", "/dl/.+"},
     {{"cat Docs/report.txt", false, true, "first draft\n"}, {"cat Docs/report.txt", true, false}},
     seeded,
     seeded},
    {"AWriteThatFillsTheDiskFailsWithENOSPCAndTheFileCanBeDeleted",
     nullptr,
     {Fault::fullStateDisk},
     {{"head -c 8M /dev/zero > big.bin", false, false, "No space left on device"}, {"rm big.bin"}},
     seeded,
     seeded,
     [](Faults& t) { EXPECT_GT(t.freeStateSpace(), 2 << 20); }},
    {"AnOverwriteOnAFullDiskFailsWithENOSPC",
     [](Faults& t) { t.fillStateDisk(); },
     {Fault::fullStateDisk},
     {{"printf 'second draft\\n' > Docs/report.txt", false, false, "No space left on device"}},
     seeded,
     seeded},
    {"AFolderMadeOnAFullDiskExistsOnTheServiceAndInTheMount",
     [](Faults& t) { t.fillStateDisk(); },
     {Fault::fullStateDisk},
     {{"mkdir New"}},
     with(seeded, {{"New/", ""}}),
     with(seeded, {{"New/", ""}})},
};

INSTANTIATE_TEST_SUITE_P(Mount, Faults, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

} // namespace
} // namespace pandrel::test
