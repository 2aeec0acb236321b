// A large file written into the mounted vault, against devservice keeping its state in a data
// folder as `make run` runs it: `cp` of a 1 GiB file into the mount, timed until cp returns and
// until the service holds the whole file; beside it, the kit's own TUS upload of the same file.
#include "bench/DataService.h"
#include "bench/Loopback.h"
#include "bench/Mount.h"
#include "bench/TemporaryHome.h"
#include "kit/model/VaultFile.h"
#include "platform/log/Log.h"

#include <benchmark/benchmark.h>
#include <thread>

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
                                             });
}
