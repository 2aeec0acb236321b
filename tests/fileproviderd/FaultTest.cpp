// The mount under faults: a service that stops answering while programs wait on it, a full disk
// under the mount's state, another device changing a file, a change pass racing an upload, a
// service killed mid-write, a write that fails. Each scenario forces its fault, runs the user's
// commands through it, lifts the fault, and then compares what the service holds with what the
// mount shows, byte for byte.
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "tests/fileproviderd/MountProcess.h"
#include "tests/fileproviderd/MountedVault.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;

// Folders and files by their path from the top ("Docs/", "Docs/report.txt"); a folder's path ends
// in "/" and has no contents. An expected path may hold "*", which matches any run of characters
// of a name (a conflict copy's time).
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
        // The set-up forces it: another device's upload, a held answer at a chosen moment, the
        // mount's process killed or its files capped, the service out of reach.
        inSetUp,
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

// The bytes a writer sends: every byte tells its position, so that a prefix is recognisable.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
    return bytes;
}

// A program writing a file through the mount in blocks of 1 MiB until it has written `total` or a
// write fails; then it closes the file, as a program does after an error.
class Writer {
public:
    Writer(std::filesystem::path file, int flags, std::size_t total)
        : thread_([this, file = std::move(file), flags, total] { run(file, flags, total); }) {}
    ~Writer() { thread_.join(); }

    // Waits until at least `bytes` were written; false when the writer ended first.
    bool waitWritten(std::size_t bytes) {
        return eventually([&] { return written_ >= bytes || ended_; }) && written_ >= bytes;
    }
    // Waits for the end; the bytes written.
    std::size_t finish() {
        eventually([&] { return ended_.load(); }, 60s);
        return written_;
    }
    int error() const { return error_; }

private:
    void run(const std::filesystem::path& file, int flags, std::size_t total) {
        const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            error_ = errno;
            ended_ = true;
            return;
        }
        const auto bytes = pattern(total);
        for (std::size_t at = 0; at < total;) {
            const ssize_t n = ::pwrite(fd, bytes.data() + at, std::min<std::size_t>(1 << 20, total - at),
                                       static_cast<off_t>(at));
            if (n < 0) {
                error_ = errno;
                break;
            }
            at += static_cast<std::size_t>(n);
            written_ = at;
        }
        ::close(fd);
        ended_ = true;
    }

    std::atomic<std::size_t> written_ = 0;
    std::atomic<int> error_ = 0;
    std::atomic<bool> ended_ = false;
    std::thread thread_;
};

// A program started from the mount's top folder; its output goes to a file.
struct Running {
    pid_t pid = -1;
    std::filesystem::path output;
    std::optional<int> status; // waitpid's, once it ended
};

class Faults : public MountedVault, public testing::WithParamInterface<Scenario> {
public:
    // What the scenarios use.
    using MountedVault::api;
    using MountedVault::at;
    using MountedVault::mount;
    using MountedVault::mountPoint;
    using MountedVault::service;
    using MountedVault::serviceItem;
    using MountedVault::settings;
    using MountedVault::startHost;
    using MountedVault::stopHost;
    using MountedVault::syncNow;
    using MountedVault::upload;
    using MountedVault::uploaded;
    using MountedVault::wasLogged;

    // Another device puts new contents in a file of the vault.
    void secondClientWrites(const std::string& path, const std::string& contents) {
        auto item = serviceItem(path);
        ASSERT_TRUE(item);
        upload(item->name, contents, item->parentId);
    }
    // The vault mounted by a process of its own instead of this one's host.
    std::unique_ptr<MountProcess> mountProcess(std::optional<std::size_t> maxFileBytes = std::nullopt) {
        stopHost();
        return std::make_unique<MountProcess>(settings.stateFolder, mountPoint, settings.module,
                                              tovik::SessionStore::load()->token, maxFileBytes);
    }
    // The recovered files, by their paths in the recovered folder.
    Tree recovered() const {
        Tree files;
        const auto folder = settings.stateFolder / "recovered-vault";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().lexically_relative(folder).string()] = {std::istreambuf_iterator<char>(in),
                                                                       {}};
        }
        return files;
    }
    // The lines logged that hold `text`.
    std::vector<std::string> linesWith(const std::string& text) {
        std::vector<std::string> found;
        for (auto& line : lines())
            if (line.find(text) != std::string::npos)
                found.push_back(std::move(line));
        return found;
    }

    // What the mount shows, by path.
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
    // What the service holds, and then what the mount shows after a change pass, come to be the
    // trees, byte for byte (uploads may still be on their way).
    void expectTrees(const Tree& onService, const Tree& inMount) {
        Tree tree;
        EXPECT_TRUE(eventually([&] { return matches(onService, tree = serviceTree()); }))
            << "the service holds\n"
            << describe(tree) << "expected\n"
            << describe(onService);
        EXPECT_TRUE(eventually([&] {
            syncNow();
            return matches(inMount, tree = mountTree());
        })) << "the mount shows\n"
            << describe(tree) << "expected\n"
            << describe(inMount);
    }
    // Whether `actual` is the `expected` tree: each expected path matches one path of it with the
    // same contents, and no path is left over.
    static bool matches(const Tree& expected, Tree actual) {
        for (const auto& wanted : expected) {
            auto found = std::find_if(actual.begin(), actual.end(), [&](const auto& entry) {
                return ::fnmatch(wanted.first.c_str(), entry.first.c_str(), FNM_PATHNAME) == 0 &&
                       entry.second == kept(wanted.second);
            });
            if (found == actual.end())
                return false;
            actual.erase(found);
        }
        return actual.empty();
    }
    static std::string describe(const Tree& tree) {
        std::string text;
        for (const auto& [path, contents] : tree)
            text += "  " + path + (path.ends_with('/') ? "" : ": \"" + contents + "\"") + "\n";
        return text;
    }
    // Looks the path up through the mount, so that the kernel keeps its entries: a program that
    // opens it later waits on nothing but the open.
    void look(const std::string& relative) { ASSERT_EQ(shell("ls -l " + sh(at(relative))).status, 0); }

    // What the service holds, by path.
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

protected:
    void seed() override {
        api->createFolder("Docs", std::nullopt);
        upload("report.txt", "first draft\n", api->folders(std::nullopt).front().id);
        if (GetParam().fault.kind == Fault::fullStateDisk) {
            smallDisk = scratch / "state";
            std::filesystem::create_directories(smallDisk);
            // Room above the floor that downloads keep free, for the set-up's own.
            if (shell("mount -t tmpfs -o size=24m,mode=0700 pandrel-state " + sh(smallDisk)).status != 0) {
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

    std::filesystem::path smallDisk; // the state's own file system, for a full disk

private:
    std::deque<Running> running_; // stays where it is while more start
};

TEST_P(Faults, TheServiceAndTheMountAgreeAfterward) {
    const auto& s = GetParam();
    if (s.setUp)
        s.setUp(*this);
    if (HasFatalFailure())
        return;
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
    for (const auto& [path, contents] : more)
        tree[path] = contents;
    return tree;
}

// The service killed while a program writes: the torn contents are kept aside, never uploaded.
void killedMidWrite(Faults& t, const std::string& path, int flags) {
    std::size_t written = 0;
    {
        auto process = t.mountProcess();
        Writer writer(t.at(path), flags, 64 << 20);
        ASSERT_TRUE(writer.waitWritten(8 << 20));
        process->kill();
        written = writer.finish();
        EXPECT_NE(writer.error(), 0);
    }
    t.startHost();
    auto kept = t.recovered();
    ASSERT_EQ(kept.size(), 1u);
    const auto& torn = kept.begin()->second;
    EXPECT_GE(torn.size(), written);
    EXPECT_TRUE(torn == pattern(torn.size())) << "the recovered contents are not what was written";
    EXPECT_TRUE(t.wasLogged("was cut off"));
}

// Another device deletes a folder while files made in folders below it wait for their upload: they
// are kept aside under their paths in the vault, so that files of one name stay apart and tell
// where they came from.
void keptAsideUnderTheirPaths(Faults& t) {
    ASSERT_EQ(shell("mkdir -p " + sh(t.at("c18/dst/src1")) + " " + sh(t.at("c18/dst/src2"))).status, 0);
    t.service.hold(LocalService::Hold::request, "POST", "/api/vault/upload");
    ASSERT_EQ(shell("printf one > " + sh(t.at("c18/dst/src1/f37.txt")) + " && printf two > " +
                    sh(t.at("c18/dst/src2/f37.txt")))
                  .status,
              0);
    ASSERT_TRUE(eventually([&] { return t.service.held() > 0; })); // their uploads have begun
    t.api->deleteFolder(t.serviceItem("c18")->id);
    t.syncNow();
    t.service.release();
    EXPECT_EQ(t.recovered(), (Tree{{"c18/dst/src1/f37.txt", "one"}, {"c18/dst/src2/f37.txt", "two"}}));
    for (const std::string path : {"c18/dst/src1/f37.txt", "c18/dst/src2/f37.txt"}) {
        // One line names the file by its path, and where it went.
        auto said = t.linesWith(path);
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said.front().find("recovered-vault/" + path), std::string::npos) << said.front();
    }
}

// A new file the mount's process was killed with, open and nothing written: one line says so.
void emptyNewFileCutOff(Faults& t) {
    {
        auto process = t.mountProcess();
        const int fd = ::open(t.at("Docs/m0.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        process->kill();
        ::close(fd);
    }
    t.startHost();
    EXPECT_TRUE(t.wasLogged("Docs/m0.bin was cut off"));
    auto said = t.linesWith("m0.bin");
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_EQ(said.front().find("nowhere"), std::string::npos) << said.front();
    EXPECT_TRUE(t.recovered().empty());
}

const std::string longName(NAME_MAX + 1, 'n');

// The file is on this computer when the state's disk fills up.
void downloadedOnAFullDisk(Faults& t) {
    ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
    t.fillStateDisk();
}

// Writes `bytes` at `offset` of a file of the mount opened for writing (not truncated), and keeps
// it open: the descriptor.
int writeAndKeepOpen(const std::filesystem::path& file, const std::string& bytes, off_t offset) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    return fd;
}

// A save that goes up while the file is written again in place, and the mount's process killed
// then: the service gets the save whole, and after the restart the writing since is set aside.
void rewrittenWhileItGoesUp(Faults& t) {
    const auto save = pattern(16 << 20);
    const std::string tail(4 << 20, 'B');
    auto torn = save;
    torn.replace(torn.size() - tail.size(), tail.size(), tail);
    {
        auto process = t.mountProcess();
        t.service.hold(LocalService::Hold::request, "PATCH", "/tus/.+");
        std::ofstream(t.at("Docs/big.bin"), std::ios::binary) << save;
        ASSERT_TRUE(eventually([&] { return t.service.held() > 0; })); // its upload has begun
        const int fd =
            writeAndKeepOpen(t.at("Docs/big.bin"), tail, static_cast<off_t>(save.size() - tail.size()));
        t.service.release();
        EXPECT_TRUE(t.uploaded("Docs/big.bin", save));
        process->kill();
        ::close(fd);
    }
    t.startHost();
    EXPECT_TRUE(t.recovered() == (Tree{{"Docs/big.bin", torn}}))
        << "the writing since the save is not set aside";
}

// A save waits for its upload while the service does not answer, a program writes the file again
// and the mount's process is killed: the save still goes up, and the writing since is set aside.
void rewrittenWhileItWaits(Faults& t) {
    {
        auto process = t.mountProcess();
        t.service.hold(LocalService::Hold::request, "POST", "/api/vault/upload");
        ASSERT_EQ(shell("printf 'second draft\\n' > " + sh(t.at("Docs/report.txt"))).status, 0);
        ASSERT_TRUE(eventually([&] { return t.service.held() > 0; }));
        const int fd = writeAndKeepOpen(t.at("Docs/report.txt"), "XX", 0);
        process->kill();
        ::close(fd);
    }
    t.service.release();
    t.startHost();
    EXPECT_EQ(t.recovered(), (Tree{{"Docs/report.txt", "XXcond draft\n"}}));
}

// The mount's process dies while the service withholds the completion of a new file's upload (its
// request, as a stopped service would, or its reply, once the file is made), and the mount starts
// again: the file is found on the service, not made twice.
void createAnswerLost(Faults& t, LocalService::Hold where) {
    {
        auto process = t.mountProcess();
        t.service.hold(where, "POST", "/api/vault/upload/[^/]+/complete");
        ASSERT_EQ(shell("printf 'new\\n' > " + sh(t.at("Docs/new.txt"))).status, 0);
        ASSERT_TRUE(eventually([&] { return t.service.held() > 0; }));
        process->kill();
    }
    // Started again while the service still withholds it: the next try waits on the service too.
    std::thread release([&] {
        eventually([&] { return t.service.held() > 1; }, 10s);
        t.service.release();
    });
    t.startHost();
    release.join();
}

// A new file, Docs/n.txt, whose create loses its answer: the mount's process makes it and is killed
// while the service withholds the reply to its upload's completion (the file is made). Before, the
// user runs `meanwhile` in that mount. Then the mount starts again, and the create is tried again.
// `beforeTheRestart` may hold a request of that try.
void answerLostWhile(Faults& t, const std::vector<std::string>& meanwhile,
                     const std::function<void()>& beforeTheRestart = {}) {
    {
        auto process = t.mountProcess();
        t.service.hold(LocalService::Hold::reply, "POST", "/api/vault/upload/[^/]+/complete");
        ASSERT_EQ(shell("printf 'new\\n' > " + sh(t.at("Docs/n.txt"))).status, 0);
        ASSERT_TRUE(eventually([&] { return t.service.held() > 0; }));
        for (const auto& command : meanwhile)
            ASSERT_EQ(shell("cd " + sh(t.mountPoint) + " && " + command).status, 0) << command;
        process->kill();
    }
    t.service.release();
    if (beforeTheRestart)
        beforeTheRestart();
    t.startHost();
}

Scenario answerLost(std::string name, std::vector<std::string> meanwhile, const Tree& after) {
    return {std::move(name),     [meanwhile](Faults& t) { answerLostWhile(t, meanwhile); },
            {Fault::inSetUp},    {},
            with(seeded, after), with(seeded, after)};
}

// Another device takes the name of a file that this computer has downloaded (renaming, moving or
// deleting the file, then making a new one of that name), and the user appends to the file before
// a pass brings the news: the edit must not land on the new file.
Scenario editAfterTheNameChangedHands(std::string name, std::function<void(Faults&, const std::string&)> away,
                                      Tree elsewhere) {
    return {std::move(name),
            [away](Faults& t) {
                ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
                const auto item = t.serviceItem("Docs/report.txt");
                ASSERT_TRUE(item);
                away(t, item->id);
                t.upload("report.txt", "theirs\n", item->parentId);
                ASSERT_EQ(shell("echo mine >> " + sh(t.at("Docs/report.txt"))).status, 0);
                // The edit goes up before any pass.
                ASSERT_TRUE(eventually([&] {
                    for (const auto& [path, contents] : t.serviceTree())
                        if (contents.find("mine") != std::string::npos)
                            return true;
                    return false;
                }));
            },
            {Fault::inSetUp},
            {},
            with(elsewhere, {{"Docs/", ""},
                             {"Docs/report.txt", "theirs\n"},
                             {"Docs/report (conflict *).txt", "first draft\nmine\n"}}),
            with(elsewhere, {{"Docs/", ""},
                             {"Docs/report.txt", "theirs\n"},
                             {"Docs/report (conflict *).txt", "first draft\nmine\n"}})};
}

// Each name the service cannot hold (a control character, DEL, bytes that are not UTF-8), given to
// each call that names an item: a new file, a new folder, a rename of an uploaded file and of one
// not uploaded yet. Each fails at once with its error, and nothing is kept.
Scenario refusedNames() {
    struct Name {
        std::string perl; // the name as Perl writes it in a string
        std::string error;
    };
    const std::string invalid = "Invalid argument",
                      notText = "Invalid or incomplete multibyte or wide character";
    const Name names[] = {{R"(c\x01.txt)", invalid},
                          {R"(c\n.txt)", invalid},
                          {R"(c\x1b.txt)", invalid},
                          {R"(c\x7f.txt)", invalid},
                          {R"(c\xff.txt)", notText}};
    const std::string calls[] = {R"(open(F, ">", "Docs/NAME"))", R"(mkdir "Docs/NAME")",
                                 R"(rename "Docs/report.txt", "Docs/NAME")",
                                 R"(rename "Docs/draft.txt~", "Docs/NAME")"};
    std::vector<Command> commands{{"sh -c 'echo draft > Docs/draft.txt~'"}};
    for (const auto& name : names)
        for (auto call : calls) {
            call.replace(call.find("NAME"), 4, name.perl);
            commands.push_back({"perl -e '" + call + R"( or die "$!\n"')", false, false, name.error});
        }
    return {"NamesWithAControlCharacterOrBytesThatAreNotTextAreRefusedAtOnce",
            [](Faults& t) { t.look("Docs"); },
            {},
            commands,
            seeded,
            with(seeded, {{"Docs/draft.txt~", "draft\n"}})};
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
    {"AWriteThatFillsTheDiskFailsWithENOSPCIsKeptAsideAndDeletingStillWorks",
     nullptr,
     {Fault::fullStateDisk},
     {{"head -c 32M /dev/zero > big.bin", false, false, "No space left on device"}, {"rm Docs/report.txt"}},
     {{"Docs/", ""}},
     {{"Docs/", ""}},
     [](Faults& t) {
         // What was written is cut off: kept aside, never uploaded; the user frees its room there.
         EXPECT_EQ(t.recovered().size(), 1u);
         EXPECT_TRUE(t.wasLogged("big.bin was cut off"));
         const auto free = t.freeStateSpace();
         std::filesystem::remove(t.settings.stateFolder / "recovered-vault/big.bin");
         EXPECT_GT(t.freeStateSpace(), free + (2 << 20));
     }},
    {"ASaveAfterAWriteFilledTheDiskGoesUpWhileTheDiskStaysFull",
     nullptr,
     {Fault::fullStateDisk},
     {{"head -c 32M /dev/zero > big.bin", false, false, "No space left on device"},
      {"sh -c 'printf \"second draft\\n\" > Docs/report.txt'"},
      {"sh -c 'printf \"new\\n\" > Docs/new.txt'"}},
     {{"Docs/", ""}, {"Docs/report.txt", "second draft\n"}, {"Docs/new.txt", "new\n"}},
     {{"Docs/", ""}, {"Docs/report.txt", "second draft\n"}, {"Docs/new.txt", "new\n"}},
     [](Faults& t) { EXPECT_EQ(t.recovered().size(), 1u); }},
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
    {"AnEditMeetingANewerVersionGoesUpBesideIt",
     [](Faults& t) {
         ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
         t.secondClientWrites("Docs/report.txt", "theirs\n");
         ASSERT_EQ(shell("printf 'mine\\n' > " + sh(t.at("Docs/report.txt"))).status, 0);
     },
     {Fault::inSetUp},
     {},
     {{"Docs/", ""}, {"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}},
     {{"Docs/", ""}, {"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}}},
    {"AFileKeptOpenWhileANewVersionArrivesGoesUpBesideIt",
     [](Faults& t) {
         ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
         const int fd = ::open(t.at("Docs/report.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "mine\n", 5), 5);
         t.secondClientWrites("Docs/report.txt", "theirs\n");
         t.syncNow(); // the new version reaches the table while the file is open
         ::close(fd);
     },
     {Fault::inSetUp},
     {},
     {{"Docs/", ""}, {"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}},
     {{"Docs/", ""}, {"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}}},
    {"ANewItemBroughtByAChangePassBeforeItsIdIsStoredIsOneItem",
     [](Faults& t) {
         t.service.hold(LocalService::Hold::reply, "POST", "/api/vault/upload/[^/]+/complete");
         ASSERT_EQ(shell("printf 'new\\n' > " + sh(t.at("Docs/new.txt"))).status, 0);
         ASSERT_TRUE(eventually([&] { return t.service.held() > 0; }));
         t.syncNow(); // the service has the item; its id is not stored yet
         t.service.release();
     },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/new.txt", "new\n"}}),
     with(seeded, {{"Docs/new.txt", "new\n"}})},
    {"AnEmptiedFileGoesUpEmptyAndFollowsLaterVersions",
     [](Faults& t) {
         ASSERT_EQ(shell(": > " + sh(t.at("Docs/report.txt"))).status, 0);
         ASSERT_TRUE(t.uploaded("Docs/report.txt", ""));
         t.secondClientWrites("Docs/report.txt", "later\n");
     },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/report.txt", "later\n"}}),
     with(seeded, {{"Docs/report.txt", "later\n"}})},
    {"AnUploadThatKeepsFailingIsRetriedWithBackOff",
     [](Faults& t) {
         tovik::AppConfig::setServer(*platform::URL::parse("http://127.0.0.1:9/"));
         ASSERT_EQ(shell("printf 'offline\\n' > " + sh(t.at("Docs/offline.txt"))).status, 0);
         EXPECT_TRUE(t.wasLogged("upload of Docs/offline.txt failed"));
         EXPECT_TRUE(t.wasLogged("trying again in 2 s"));
         tovik::AppConfig::setServer(t.service.url()); // no signal: the next try finds it
         EXPECT_TRUE(t.uploaded("Docs/offline.txt", "offline\n"));
     },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/offline.txt", "offline\n"}}),
     with(seeded, {{"Docs/offline.txt", "offline\n"}})},
    {"ANewFileTornByAKilledServiceIsNeverUploaded",
     [](Faults& t) { killedMidWrite(t, "Docs/big.bin", O_WRONLY | O_CREAT | O_TRUNC); },
     {Fault::inSetUp},
     {},
     seeded,
     seeded},
    {"AnOverwriteTornByAKilledServiceLeavesTheServicesVersion",
     [](Faults& t) { killedMidWrite(t, "Docs/report.txt", O_WRONLY | O_TRUNC); },
     {Fault::inSetUp},
     {},
     seeded,
     seeded},
    {"AFileClosedAfterAFailedWriteIsNeverUploaded",
     [](Faults& t) {
         {
             auto process = t.mountProcess(4 << 20);
             Writer writer(t.at("Docs/big.bin"), O_WRONLY | O_CREAT | O_TRUNC, 8 << 20);
             EXPECT_LE(writer.finish(), std::size_t(4 << 20));
             EXPECT_EQ(writer.error(), EFBIG);
             EXPECT_TRUE(eventually([&] { return !t.recovered().empty(); }));
         }
         t.startHost();
         auto kept = t.recovered();
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_TRUE(kept.begin()->second == pattern(kept.begin()->second.size()));
     },
     {Fault::inSetUp},
     {},
     seeded,
     seeded},
    {"AFileReplacedUnreadInAFolderListedForItIsNoConflict",
     [](Faults& t) {
         // Another device makes a folder with files, which this computer first sees through
         // listings (its top folder signalled for one), before any pass brings their versions.
         const auto folder = t.api->createFolder("New", std::nullopt).id;
         t.upload("plan.txt", "theirs\n", folder);
         t.upload("notes.txt", "theirs\n", folder);
         t.mount()->signal(platform::FileProviderRootContainerItemIdentifier);
     },
     {},
     {{"sh -c 'printf \"mine\\n\" > New/plan.txt'"},
      {"sh -c 'printf \"mine\\n\" > New/.goutputstream-1 && mv New/.goutputstream-1 New/notes.txt'"}},
     with(seeded, {{"New/", ""}, {"New/plan.txt", "mine\n"}, {"New/notes.txt", "mine\n"}}),
     with(seeded, {{"New/", ""}, {"New/plan.txt", "mine\n"}, {"New/notes.txt", "mine\n"}})},
    {"ANameAnotherDeviceTookSinceTheLastPassKeepsBothFiles",
     [](Faults& t) {
         // A folder a pass brought is shown from the table until the next pass: files another
         // device makes in it meanwhile are not seen, and a file made here under one of their
         // names goes up beside it.
         const auto folder = t.api->createFolder("New", std::nullopt).id;
         t.syncNow();
         t.upload("plan.txt", "theirs\n", folder);
     },
     {},
     {{"sh -c 'printf \"mine\\n\" > New/plan.txt'"}},
     with(seeded, {{"New/", ""}, {"New/plan.txt", "theirs\n"}, {"New/plan (1).txt", "mine\n"}}),
     with(seeded, {{"New/", ""}, {"New/plan.txt", "theirs\n"}, {"New/plan (1).txt", "mine\n"}})},
    editAfterTheNameChangedHands(
        "AnEditOfAFileRenamedElsewhereNeverLandsOnTheNewFileOfItsName",
        [](Faults& t, const std::string& id) { t.api->renameFile(id, "report-old.txt"); },
        {{"Docs/report-old.txt", "first draft\n"}}),
    editAfterTheNameChangedHands("AnEditOfAFileMovedElsewhereNeverLandsOnTheNewFileOfItsName",
                                 [](Faults& t, const std::string& id) { t.api->moveFile(id, std::nullopt); },
                                 {{"report.txt", "first draft\n"}}),
    editAfterTheNameChangedHands("AnEditOfAFileDeletedElsewhereNeverLandsOnTheNewFileOfItsName",
                                 [](Faults& t, const std::string& id) { t.api->deleteFile(id); }, {}),
    {"ANewFileWhoseCreateWasCutOffBeforeItsCompletionIsMadeOnce",
     [](Faults& t) { createAnswerLost(t, LocalService::Hold::request); },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/new.txt", "new\n"}}),
     with(seeded, {{"Docs/new.txt", "new\n"}})},
    {"ANewFileWhoseCreateLostItsAnswerIsFoundAgainNotMadeTwice",
     [](Faults& t) { createAnswerLost(t, LocalService::Hold::reply); },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/new.txt", "new\n"}}),
     with(seeded, {{"Docs/new.txt", "new\n"}})},
    answerLost("ARenameWhileANewFilesAnswerIsLostGoesToTheFileMade", {"mv Docs/n.txt Docs/m.txt"},
               {{"Docs/m.txt", "new\n"}}),
    answerLost("AMoveWhileANewFilesAnswerIsLostGoesToTheFileMade",
               {"mkdir Docs/sub", "mv Docs/n.txt Docs/sub/n.txt"},
               {{"Docs/sub/", ""}, {"Docs/sub/n.txt", "new\n"}}),
    answerLost("AnEditAndARenameWhileANewFilesAnswerIsLostBothGoToTheFileMade",
               {"printf 'v2\\n' > Docs/n.txt", "mv Docs/n.txt Docs/m.txt"}, {{"Docs/m.txt", "v2\n"}}),
    answerLost("ANewFileOfTheNameAnotherLeftWhileItsAnswerWasLostKeepsIt",
               {"mv Docs/n.txt Docs/m.txt", "printf 'other\\n' > Docs/n.txt"},
               {{"Docs/m.txt", "new\n"}, {"Docs/n.txt", "other\n"}}),
    {"AChangePassBringingTheFileMadeUnderItsOldNameLeavesItToItsFile",
     [](Faults& t) {
         answerLostWhile(t, {"mv Docs/n.txt Docs/m.txt", "printf 'other\\n' > Docs/n.txt"}, [&] {
             t.service.hold(LocalService::Hold::request, "POST", "/api/vault/files/[^/]+/rename");
         });
         // The retry found the file made, and is about to give it the new name.
         ASSERT_TRUE(eventually([&] { return t.service.held() > 0; }));
         t.syncNow(); // which brings the file made, as n.txt
         EXPECT_EQ(t.mountTree(), with(seeded, {{"Docs/m.txt", "new\n"}, {"Docs/n.txt", "other\n"}}));
         t.service.release();
     },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/m.txt", "new\n"}, {"Docs/n.txt", "other\n"}}),
     with(seeded, {{"Docs/m.txt", "new\n"}, {"Docs/n.txt", "other\n"}})},
    {"AnExistingFileAnnouncedForANewOneIsNeitherWrittenOverNorTakenForIt",
     [](Faults& t) {
         // The service names report.txt as the file the new one's upload makes, once, and would
         // put the contents sent there.
         const auto existing = t.serviceItem("Docs/report.txt")->id;
         t.service.rewriteNextReply(
             "POST", "/api/vault/upload", [existing](devservice::State& state, std::string& body) {
                 auto reply = nlohmann::json::parse(body);
                 auto& file = state.vaultUploads.find(reply["vault_upload_id"])->files[0];
                 file.fileId = existing;
                 file.replaces = true;
                 reply["files"][0]["file_id"] = existing;
                 body = reply.dump();
             });
         createAnswerLost(t, LocalService::Hold::request);
     },
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/new.txt", "new\n"}}),
     with(seeded, {{"Docs/new.txt", "new\n"}})},
    {"ASaveRewrittenWhileItGoesUpGoesUpWholeAndTheRewritingIsSetAside",
     rewrittenWhileItGoesUp,
     {Fault::inSetUp},
     {},
     with(seeded, {{"Docs/big.bin", pattern(16 << 20)}}),
     with(seeded, {{"Docs/big.bin", pattern(16 << 20)}})},
    {"ASaveWaitingForItsUploadSurvivesALaterWriteThatIsCutOff",
     rewrittenWhileItWaits,
     {Fault::inSetUp},
     {},
     {{"Docs/", ""}, {"Docs/report.txt", "second draft\n"}},
     {{"Docs/", ""}, {"Docs/report.txt", "second draft\n"}}},
    {"AnOpenThatFailsOnAFullDiskLeavesNothingBehind",
     downloadedOnAFullDisk,
     {Fault::fullStateDisk},
     {{"sh -c 'printf \"second draft\\n\" > Docs/report.txt'", false, false, "No space left on device"}},
     seeded,
     seeded,
     [](Faults& t) {
         // Once there is room, every save goes up.
         ASSERT_EQ(shell("printf 'third draft\\n' > " + sh(t.at("Docs/report.txt"))).status, 0);
         EXPECT_TRUE(t.uploaded("Docs/report.txt", "third draft\n"));
     }},
    {"AWriteCutOffOnAFullDiskLeavesTheFileToOpen",
     downloadedOnAFullDisk,
     {Fault::fullStateDisk},
     {{"sh -c 'head -c 1M /dev/zero >> Docs/report.txt'", false, false, "No space left on device"}},
     seeded,
     seeded,
     [](Faults& t) { EXPECT_TRUE(t.wasLogged("report.txt was cut off")); }},
    {"NamesTheServiceCannotHoldAreRefusedAtOnce",
     [](Faults& t) { t.look("Docs"); },
     {},
     {{"mkdir " + longName, false, false, "File name too long"},
      {"sh -c 'echo x > Docs/" + longName + "'", false, false, "File name too long"},
      {"mv Docs/report.txt Docs/" + longName, false, false, "File name too long"},
      {"mkdir \"$(printf 'bad\\001name')\"", false, false, "Invalid argument"},
      // mv takes EINVAL for a move into the folder itself, and says so.
      {R"(perl -e 'rename "Docs/report.txt", "Docs/bad\x01name" or die "$!\n"')", false, false,
       "Invalid argument"}},
     seeded,
     seeded},
    refusedNames(),
    {"UnsyncedFilesOfADeletedFolderAreKeptAsideUnderTheirPaths",
     keptAsideUnderTheirPaths,
     {Fault::inSetUp},
     {},
     seeded,
     seeded},
    {"AnEmptyNewFileCutOffByACrashIsOneLineThatTellsTheTruth",
     emptyNewFileCutOff,
     {Fault::inSetUp},
     {},
     seeded,
     seeded},
};

INSTANTIATE_TEST_SUITE_P(Mount, Faults, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

} // namespace
} // namespace pandrel::test
