// What the mount promises when things go wrong, scenario by scenario: each forces its fault (a
// second client, a held answer, a killed service, a failing write), and then the service and the
// mount must hold exactly the files the scenario names, byte for byte.
#include "fileproviderd/FuseSession.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "tests/fileproviderd/MountedVault.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;

// Files by path from the top of the vault; a "*" in an expected path matches any run of characters.
using Files = std::map<std::string, std::string>;

// The bytes a writer sends: every byte tells its position, so a prefix is recognisable.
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
    std::size_t finish() {
        thread_.join();
        thread_ = std::thread([] {});
        return written_;
    }
    int error() const { return error_; }

private:
    void run(const std::filesystem::path& file, int flags, std::size_t total) {
        int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            error_ = errno;
            ended_ = true;
            return;
        }
        const auto bytes = pattern(total);
        for (std::size_t at = 0; at < total;) {
            ssize_t n = ::pwrite(fd, bytes.data() + at, std::min<std::size_t>(1 << 20, total - at),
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

class Faults;

struct Scenario {
    std::string name;
    std::function<void(Faults&)> run; // the set-up, the fault, the user's action
    Files vault;                      // then on the service and in the mount alike
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class Faults : public MountedVault, public testing::WithParamInterface<Scenario> {
public:
    // What the scenarios use.
    using MountedVault::at;
    using MountedVault::service;
    using MountedVault::startHost;
    using MountedVault::syncNow;
    using MountedVault::uploaded;
    using MountedVault::wasLogged;

    void seed() override {
        docs = api->createFolder("Docs", std::nullopt).id;
        upload("report.txt", "first draft\n", docs);
        upload("notes.txt", "notes\n", std::nullopt);
    }

    void TearDown() override {
        if (child_ > 0)
            killChild();
        MountedVault::TearDown();
    }

    // Another device puts new contents in a file of the vault.
    void secondClientWrites(const std::string& path, const std::string& contents) {
        auto item = serviceItem(path);
        ASSERT_TRUE(item);
        upload(item->name, contents, item->parentId);
    }

    // Runs the mount in a process of its own instead of this one's host: `maxFileBytes` caps each
    // file that process writes, so that a write past it fails as on a full disk.
    void startChild(std::optional<std::size_t> maxFileBytes = std::nullopt) {
        stopHost();
        ::setenv("PANDREL_TEST_TOKEN", tovik::SessionStore::load()->token.c_str(), 1);
        std::vector<std::string> arguments{PANDREL_MOUNT_CHILD, settings.stateFolder.string(),
                                           mountPoint.string(), settings.module.string()};
        if (maxFileBytes)
            arguments.push_back(std::to_string(*maxFileBytes));
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ASSERT_EQ(::posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string said;
        pollfd ready{out[0], POLLIN, 0};
        char buffer[64];
        while (said.find("mounted\n") == std::string::npos && ::poll(&ready, 1, 30'000) == 1) {
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ASSERT_NE(said.find("mounted\n"), std::string::npos) << "the mount process did not come up";
    }

    // The service dies at once, as with kill -9; the kernel lets go of its mount.
    void killChild() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
        if (!eventually([&] { return !platform::fileproviderd::FuseSession::isMountPoint(mountPoint); }, 10s))
            shell("fusermount3 -u -z " + sh(mountPoint));
    }

    // The recovered files, by name.
    Files recovered() const { return filesUnder(settings.stateFolder / "recovered-vault"); }

    // Every file of the vault on the service.
    Files serviceFiles() {
        Files files;
        std::function<void(const std::optional<std::string>&, const std::string&)> walk =
            [&](const std::optional<std::string>& folder, const std::string& prefix) {
                for (const auto& f : api->files(folder))
                    files[prefix + f.name] = serviceContents(f.id);
                for (const auto& f : api->folders(folder))
                    walk(f.id, prefix + f.name + "/");
            };
        walk(std::nullopt, "");
        return files;
    }

    static Files filesUnder(const std::filesystem::path& top) {
        Files files;
        std::error_code ignored;
        for (auto i = std::filesystem::recursive_directory_iterator(top, ignored);
             i != std::filesystem::recursive_directory_iterator(); ++i)
            if (i->is_regular_file()) {
                std::ifstream in(i->path(), std::ios::binary);
                files[i->path().lexically_relative(top).string()] = {std::istreambuf_iterator<char>(in), {}};
            }
        return files;
    }

    // Whether `actual` holds exactly the expected files: each pattern matches one file whose
    // contents are the expected ones, and no file is left over.
    static bool matches(const Files& expected, Files actual) {
        for (const auto& [path, contents] : expected) {
            auto found = std::find_if(actual.begin(), actual.end(), [&](const auto& file) {
                return ::fnmatch(path.c_str(), file.first.c_str(), FNM_PATHNAME) == 0 &&
                       file.second == contents;
            });
            if (found == actual.end())
                return false;
            actual.erase(found);
        }
        return actual.empty();
    }

    static std::string describe(const Files& files) {
        std::string text;
        for (const auto& [path, contents] : files)
            text += "  " + path + ": " +
                    (contents.size() <= 40 ? "\"" + contents + "\""
                                           : std::to_string(contents.size()) + " bytes") +
                    "\n";
        return text;
    }

    // The service, then the mount after a pass of the working set, come to hold exactly `expected`.
    void expectVault(const Files& expected) {
        Files onService;
        EXPECT_TRUE(eventually([&] { return matches(expected, onService = serviceFiles()); }))
            << "on the service:\n"
            << describe(onService) << "expected:\n"
            << describe(expected);
        Files inMount;
        EXPECT_TRUE(eventually([&] {
            syncNow();
            return matches(expected, inMount = filesUnder(mountPoint));
        })) << "in the mount:\n"
            << describe(inMount) << "expected:\n"
            << describe(expected);
    }

    std::string docs;

private:
    pid_t child_ = -1;
};

const Files seeded = {{"Docs/report.txt", "first draft\n"}, {"notes.txt", "notes\n"}};

Files with(Files files, const Files& more) {
    for (const auto& [path, contents] : more)
        files[path] = contents;
    return files;
}

// The service killed while a program writes: the torn contents are kept aside, never uploaded.
void killedMidWrite(Faults& t, const std::string& path, int flags) {
    t.startChild();
    Writer writer(t.at(path), flags, 64 << 20);
    ASSERT_TRUE(writer.waitWritten(8 << 20));
    t.killChild();
    const auto written = writer.finish();
    EXPECT_NE(writer.error(), 0);
    t.startHost();
    auto kept = t.recovered();
    ASSERT_EQ(kept.size(), 1u);
    const auto& torn = kept.begin()->second;
    EXPECT_GE(torn.size(), written);
    EXPECT_TRUE(torn == pattern(torn.size())) << "the recovered contents are not what was written";
    EXPECT_TRUE(t.wasLogged("was cut off"));
}

const Scenario scenarios[] = {
    {"AnEditMeetingANewerVersionGoesUpBesideIt",
     [](Faults& t) {
         ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
         t.secondClientWrites("Docs/report.txt", "theirs\n");
         ASSERT_EQ(shell("printf 'mine\\n' > " + sh(t.at("Docs/report.txt"))).status, 0);
     },
     {{"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}, {"notes.txt", "notes\n"}}},
    {"AFileKeptOpenWhileANewVersionArrivesGoesUpBesideIt",
     [](Faults& t) {
         ASSERT_EQ(shell("cat " + sh(t.at("Docs/report.txt"))).output, "first draft\n");
         int fd = ::open(t.at("Docs/report.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "mine\n", 5), 5);
         t.secondClientWrites("Docs/report.txt", "theirs\n");
         t.syncNow(); // the new version reaches the table while the file is open
         ::close(fd);
     },
     {{"Docs/report.txt", "theirs\n"}, {"Docs/report (conflict *).txt", "mine\n"}, {"notes.txt", "notes\n"}}},
    {"ANewItemBroughtByAChangePassBeforeItsIdIsStoredIsOneItem",
     [](Faults& t) {
         auto held = t.service.hold("POST /api/vault/upload/[^/]+/complete", true);
         ASSERT_EQ(shell("printf 'new\\n' > " + sh(t.at("Docs/new.txt"))).status, 0);
         ASSERT_TRUE(held->waitHeld());
         t.syncNow(); // the service has the item; its id is not stored yet
         held->release();
     },
     with(seeded, {{"Docs/new.txt", "new\n"}})},
    {"AnEmptiedFileGoesUpEmptyAndFollowsLaterVersions",
     [](Faults& t) {
         ASSERT_EQ(shell(": > " + sh(t.at("Docs/report.txt"))).status, 0);
         ASSERT_TRUE(t.uploaded("Docs/report.txt", ""));
         t.secondClientWrites("Docs/report.txt", "later\n");
     },
     with(seeded, {{"Docs/report.txt", "later\n"}})},
    {"AnUploadThatKeepsFailingIsRetriedWithBackOff",
     [](Faults& t) {
         tovik::AppConfig::setServer(*platform::URL::parse("http://127.0.0.1:9/"));
         ASSERT_EQ(shell("printf 'offline\\n' > " + sh(t.at("Docs/offline.txt"))).status, 0);
         EXPECT_TRUE(t.wasLogged("offline.txt failed"));
         EXPECT_TRUE(t.wasLogged("trying again in 2 s"));
         tovik::AppConfig::setServer(t.service.url()); // no signal: the next try finds it
     },
     with(seeded, {{"Docs/offline.txt", "offline\n"}})},
    {"ANewFileTornByAKilledServiceIsNeverUploaded",
     [](Faults& t) { killedMidWrite(t, "Docs/big.bin", O_WRONLY | O_CREAT | O_TRUNC); }, seeded},
    {"AnOverwriteTornByAKilledServiceLeavesTheServicesVersion",
     [](Faults& t) { killedMidWrite(t, "Docs/report.txt", O_WRONLY | O_TRUNC); }, seeded},
    {"AFileClosedAfterAFailedWriteIsNeverUploaded",
     [](Faults& t) {
         t.startChild(4 << 20);
         Writer writer(t.at("Docs/big.bin"), O_WRONLY | O_CREAT | O_TRUNC, 8 << 20);
         EXPECT_LE(writer.finish(), std::size_t(4 << 20));
         EXPECT_EQ(writer.error(), EFBIG);
         EXPECT_TRUE(eventually([&] { return !t.recovered().empty(); }));
         t.killChild();
         t.startHost();
         auto kept = t.recovered();
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_TRUE(kept.begin()->second == pattern(kept.begin()->second.size()));
     },
     seeded},
};

TEST_P(Faults, NothingIsLost) {
    GetParam().run(*this);
    if (HasFatalFailure())
        return;
    expectVault(GetParam().vault);
}

INSTANTIATE_TEST_SUITE_P(Mount, Faults, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

} // namespace
} // namespace pandrel::test
