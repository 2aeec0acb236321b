// A large file written into the mounted vault, against devservice keeping its state in a data
// folder as `make run` runs it: `cp` of a 1 GiB file into the mount, timed until cp returns and
// until the service holds the whole file; beside it, the kit's own TUS upload of the same file; and
// what opening the file for writing again costs while it goes up.
#include "bench/DataService.h"
#include "bench/Loopback.h"
#include "bench/Mount.h"
#include "bench/TemporaryHome.h"
#include "kit/model/VaultFile.h"
#include "platform/log/Log.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using pandrel::bench::Devservice;
using pandrel::bench::seconds;

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;

std::filesystem::path source() {
    const auto file = workDir / "big.bin";
    if (!std::filesystem::exists(file))
        pandrel::bench::makeRandomFile(file, fileSize);
    return file;
}

// Whether the top of the vault holds `name` with every byte.
bool arrived(const Devservice& service, const std::string& name) {
    for (const auto& file : service.api().files(std::nullopt))
        if (file.name == name && file.size == fileSize)
            return true;
    return false;
}

void throughTheMount(benchmark::State& state, const Devservice& service) {
    const auto file = source();
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    int round = 0;
    double copied = 0;
    for (auto _ : state) {
        const std::string name = "big " + std::to_string(++round) + ".bin";
        state.SetIterationTime(seconds([&] {
            copied = seconds([&] {
                const auto command =
                    "cp '" + file.string() + "' '" + (mount.mountPoint() / name).string() + "'";
                if (std::system(command.c_str()) != 0)
                    state.SkipWithError("cp failed");
            });
            while (!arrived(service, name))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }));
    }
    state.counters["last_cp_s"] = copied;
}

// A program opens the file for writing again right after cp, while its save waits for its upload
// or goes up: the open copies the save (the cost timed), so that the upload sends the save whole.
void reopenWhileItGoesUp(benchmark::State& state, const Devservice& service) {
    const auto file = source();
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    int round = 0;
    for (auto _ : state) {
        const std::string name = "again " + std::to_string(++round) + ".bin";
        const auto copy = mount.mountPoint() / name;
        if (std::system(("cp '" + file.string() + "' '" + copy.string() + "'").c_str()) != 0)
            state.SkipWithError("cp failed");
        state.SetIterationTime(seconds([&] {
            const int fd = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                state.SkipWithError("open failed");
            else
                ::close(fd);
        }));
        while (!arrived(service, name))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void withTheKit(benchmark::State& state, const Devservice& service) {
    const auto file = source();
    int round = 0;
    for (auto _ : state) {
        const std::string name = "kit " + std::to_string(++round) + ".bin";
        state.SetIterationTime(
            seconds([&] { service.api().uploadToVault(file, name, std::nullopt, false, {}); }));
    }
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    platform::Log::setSink([](const std::string&) {});
    workDir = pandrel::bench::makeWorkDir("mount-write");
    return pandrel::bench::runWithDataFolder(argc, argv, workDir,
                                             {
                                                 {"CopyInto/1GiB/through_the_mount", throughTheMount, 3},
                                                 {"CopyInto/1GiB/with_the_kit", withTheKit, 3},
                                                 {"ReopenWhileItGoesUp/1GiB", reopenWhileItGoesUp, 3},
                                             });
}
