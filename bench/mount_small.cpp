// Many small files through the mounted vault, against devservice keeping its state in a data folder
// as `make run` runs it:
// - `cp -r` of a folder of 2,000 files of 4 KiB into the mount, timed until the service holds every
//   one with its size; then the service's and the mount's names are compared with the source's, and
//   the files that are not the source's (duplicates such as "f1 (1)") counted: there must be none;
// - the same files sent with the kit directly from this process, on as many threads as the mount
//   uploads with: the limit the mount should approach;
// - on a service holding 100,000 items, the first `ls -l` of a folder of 10,000 files in a mount
//   that has just started (its pass over the whole vault under way), and `ls -l` again against a
//   local folder of 10,000 files.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "bench/Mount.h"
#include "bench/TemporaryHome.h"
#include "kit/model/Folder.h"
#include "kit/model/VaultFile.h"
#include "platform/log/Log.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <utility>

namespace {

using pandrel::bench::seconds;

constexpr int smallFiles = 2'000;
constexpr int smallSize = 4096;
constexpr int listedFiles = 10'000;
constexpr int seededFolders = 90;
constexpr int seededFilesEach = 999; // with its folder, a thousand items

std::filesystem::path workDir;

struct Service {
    platform::URL server;
    std::optional<std::string> token;
    tovik::TovikAPI api() const { return tovik::TovikAPI(server, token); }
};

std::filesystem::path sourceFolder() {
    const auto folder = workDir / "small";
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        std::string bytes(smallSize, '\0');
        for (int i = 0; i < smallFiles; ++i) {
            for (int b = 0; b < smallSize; ++b)
                bytes[static_cast<std::size_t>(b)] = static_cast<char>((i * 31 + b) % 251);
            std::ofstream(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
        }
    }
    return folder;
}

std::set<std::string> sourceNames() {
    std::set<std::string> names;
    for (int i = 0; i < smallFiles; ++i)
        names.insert("f" + std::to_string(i) + ".bin");
    return names;
}

// Files of the folder on the service that have the size they were sent with.
int complete(const Service& service, const std::string& folder) {
    int done = 0;
    for (const auto& file : service.api().files(folder))
        done += file.size == smallSize;
    return done;
}

// Names in `names` that are not the source's.
int strangers(const std::vector<std::string>& names) {
    const auto source = sourceNames();
    return static_cast<int>(std::count_if(names.begin(), names.end(),
                                          [&](const std::string& name) { return !source.contains(name); }));
}

// Waits until the service holds the folder `name` with every file at its size.
void waitFolder(const Service& service, const std::string& name) {
    std::string id;
    while (id.empty()) {
        for (const auto& folder : service.api().folders(std::nullopt))
            if (folder.name == name)
                id = folder.id;
        if (id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (complete(service, id) < smallFiles)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void throughTheMount(benchmark::State& state, const Service& service) {
    const auto source = sourceFolder();
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    int round = 0;
    double copied = 0, totals = 0;
    int onService = 0, inMount = 0;
    for (auto _ : state) {
        const std::string name = "Copy " + std::to_string(++round);
        const auto target = mount.mountPoint() / name;
        std::string folderId;
        const double total = seconds([&] {
            copied = seconds([&] {
                const auto command = "cp -r '" + source.string() + "' '" + target.string() + "'";
                if (std::system(command.c_str()) != 0)
                    state.SkipWithError("cp failed");
            });
            waitFolder(service, name);
        });
        state.SetIterationTime(total);
        totals += total;
        for (const auto& folder : service.api().folders(std::nullopt))
            if (folder.name == name)
                folderId = folder.id;
        std::vector<std::string> names;
        for (const auto& file : service.api().files(folderId))
            names.push_back(file.name);
        onService += strangers(names) + std::max(0, smallFiles - static_cast<int>(names.size()));
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(target))
            names.push_back(entry.path().filename().string());
        inMount += strangers(names) + std::max(0, smallFiles - static_cast<int>(names.size()));
    }
    state.counters["last_cp_s"] = copied;
    state.counters["files_per_s"] = smallFiles * static_cast<double>(state.iterations()) / totals;
    state.counters["wrong_on_service"] = onService;
    state.counters["wrong_in_mount"] = inMount;
}

void withTheKit(benchmark::State& state, const Service& service) {
    const auto source = sourceFolder();
    const unsigned threads = platform::fileproviderd::MountSettings{}.uploadThreads;
    int round = 0;
    for (auto _ : state) {
        const auto folder = service.api().createFolder("Kit " + std::to_string(++round), std::nullopt).id;
        std::atomic<int> next = 0;
        std::atomic<bool> failed = false;
        state.SetIterationTime(seconds([&] {
            std::vector<std::thread> senders;
            for (unsigned t = 0; t < threads; ++t)
                senders.emplace_back([&] {
                    const auto api = service.api();
                    for (int i = next++; i < smallFiles; i = next++) {
                        const std::string name = "f" + std::to_string(i) + ".bin";
                        try {
                            api.uploadToVault(source / name, name, folder, false, {});
                        } catch (const std::exception&) {
                            failed = true;
                        }
                    }
                });
            for (auto& sender : senders)
                sender.join();
        }));
        if (failed)
            state.SkipWithError("an upload failed");
    }
    state.counters["threads"] = threads;
}

// 90 folders of 999 files and a folder "Big" of 10,000: over 100,000 items. Once, before the first
// listing.
void seedLarge(const Service& service) {
    static bool seeded = false;
    if (std::exchange(seeded, true))
        return;
    std::string origin = service.server.absoluteString();
    origin.pop_back();
    httplib::Client raw(origin);
    raw.set_read_timeout(120);
    const httplib::Headers auth{{"Authorization", "Bearer " + service.token.value_or("")}};
    auto seed = [&](const std::string& folder, int files) {
        const nlohmann::json body = {{"folder_id", folder}, {"files", files}};
        auto seeded = raw.Post("/debug/seed", auth, body.dump(), "application/json");
        if (!seeded || seeded->status != 200)
            throw std::runtime_error("POST /debug/seed failed");
    };
    for (int i = 0; i < seededFolders; ++i)
        seed(service.api().createFolder("Seeded " + std::to_string(i), std::nullopt).id, seededFilesEach);
    seed(service.api().createFolder("Big", std::nullopt).id, listedFiles);
}

std::string listLong(const std::filesystem::path& folder) {
    return "ls -l '" + folder.string() + "' > /dev/null";
}

void firstListing(benchmark::State& state, const Service& service) {
    seedLarge(service);
    for (auto _ : state) {
        std::filesystem::remove_all(workDir / "state");
        pandrel::bench::Mount mount(workDir, service.server, service.token);
        mount.start(false);
        state.SetIterationTime(seconds([&] {
            if (std::system(listLong(mount.mountPoint() / "Big").c_str()) != 0)
                state.SkipWithError("ls failed");
        }));
    }
}

void repeatListing(benchmark::State& state, const Service& service) {
    seedLarge(service);
    const auto local = workDir / "local-folder";
    std::filesystem::create_directories(local);
    for (int i = 0; i < listedFiles; ++i)
        std::ofstream(local / ("seeded " + std::to_string(i) + ".txt")) << "seeded\n";
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    const auto big = listLong(mount.mountPoint() / "Big");
    std::system(big.c_str());
    auto ours = [&] { return seconds([&] { std::system(big.c_str()); }); };
    auto locals = [&] { return seconds([&] { std::system(listLong(local).c_str()); }); };
    auto totals = pandrel::bench::alternate(state, ours, locals);
    state.counters["mount_ms"] = totals.ours * 1000 / static_cast<double>(state.iterations());
    state.counters["local_ms"] = totals.curls * 1000 / static_cast<double>(state.iterations());
}

Service startService(const std::filesystem::path& binary, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child,
                                                           {"--data", (workDir / "data").string()});
    return {server, token};
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    platform::Log::setSink([](const std::string&) {});
    workDir = pandrel::bench::makeWorkDir("mount-small");
    std::vector<pid_t> children;
    auto service = pandrel::bench::withDevservice(children, startService);
    if (service) {
        auto add = [&](const char* name, void (*run)(benchmark::State&, const Service&), int iterations) {
            benchmark::RegisterBenchmark(name, run, *service)
                ->Iterations(iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("CopyInto/2000_files_of_4KiB/through_the_mount", throughTheMount, 3);
        add("CopyInto/2000_files_of_4KiB/with_the_kit", withTheKit, 3);
        add("FirstListing/10000_files/with_100000_items", firstListing, 3);
        add("RepeatListing/10000_files/with_100000_items", repeatListing, 6);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
