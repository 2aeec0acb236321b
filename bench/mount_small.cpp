// Many small files through the mounted vault, against devservice keeping its state in a data folder
// as `make run` runs it:
// - `cp -r` of a folder of 2,000 files of 4 KiB into the mount, timed until the service holds every
//   one with its size; then the source, the service and the mount are compared name by name and
//   byte by byte: the paths missing, left over (duplicates such as "f1 (1)") or different are
//   counted, and there must be none;
// - the same files sent with the kit directly from this process, on as many threads as the mount
//   uploads with: the limit the mount should approach;
// - `git clone` of this checkout into the mount, timed until the service holds what the mount shows,
//   then compared in the same way (the working tree with a clone on the local disk as well), and
//   checked by `git fsck` and `git status`;
// - on a service holding 100,000 items, the first `ls -l` of a folder of 10,000 files in a mount
//   that has just started (its pass over the whole vault under way), and `ls -l` again against a
//   local folder of 10,000 files.
#include "bench/DataService.h"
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
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

namespace {

using pandrel::bench::Devservice;
using pandrel::bench::seconds;

constexpr int smallFiles = 2'000;
constexpr int smallSize = 4096;
constexpr int listedFiles = 10'000;
constexpr int seededFolders = 90;
constexpr int seededFilesEach = 999; // with its folder, a thousand items

std::filesystem::path workDir;

// Paths under a folder ("a/", "a/b.txt"; a folder's ends in "/") and what they hold: contents, or
// only sizes where contents are not asked for.
using Tree = std::map<std::string, std::string>;

Tree localTree(const std::filesystem::path& top, bool contents = true) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        const auto path = entry.path().lexically_relative(top).string();
        if (entry.is_directory()) {
            tree[path + "/"] = "";
        } else if (contents) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[path] = {std::istreambuf_iterator<char>(in), {}};
        } else {
            tree[path] = std::to_string(entry.file_size());
        }
    }
    return tree;
}

Tree serviceTree(const Devservice& service, const std::string& folder, bool contents = true,
                 const std::string& prefix = "") {
    Tree tree;
    const auto api = service.api();
    httplib::Client download(service.origin());
    for (const auto& file : api.files(folder)) {
        if (!contents) {
            tree[prefix + file.name] = std::to_string(file.size);
            continue;
        }
        auto got = download.Get(api.downloadLink(file.id).path());
        tree[prefix + file.name] = got && got->status == 200 ? got->body : "(cannot download)";
    }
    for (const auto& sub : api.folders(folder)) {
        tree[prefix + sub.name + "/"] = "";
        tree.merge(serviceTree(service, sub.id, contents, prefix + sub.name + "/"));
    }
    return tree;
}

// Paths in one tree and not in the other, or with other contents.
int differences(const Tree& a, const Tree& b) {
    int count = 0;
    for (const auto& [path, held] : a) {
        auto other = b.find(path);
        count += other == b.end() || other->second != held;
    }
    for (const auto& entry : b)
        count += !a.contains(entry.first);
    return count;
}

std::string folderNamed(const Devservice& service, const std::string& name) {
    for (;;) {
        for (const auto& folder : service.api().folders(std::nullopt))
            if (folder.name == name)
                return folder.id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) == 0)
        return true;
    state.SkipWithError(("failed: " + command).c_str());
    return false;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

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

// Waits, up to a minute, until the service holds a folder of the same names and sizes as the
// mount's; false when it never did.
bool settled(const Devservice& service, const std::string& folder, const std::filesystem::path& inMount) {
    const auto shown = localTree(inMount, false);
    for (int tries = 0; tries < 1200; ++tries) {
        if (differences(serviceTree(service, folder, false), shown) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void smallFilesThroughTheMount(benchmark::State& state, const Devservice& service) {
    const auto source = sourceFolder();
    const auto expected = localTree(source);
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    int round = 0, onService = 0, inMount = 0;
    double copied = 0, totals = 0;
    for (auto _ : state) {
        const std::string name = "Copy " + std::to_string(++round);
        const auto target = mount.mountPoint() / name;
        std::string folder;
        const double total = seconds([&] {
            copied = seconds([&] { run(state, "cp -r " + quoted(source) + " " + quoted(target)); });
            folder = folderNamed(service, name);
            auto arrived = [&] {
                int done = 0;
                for (const auto& file : service.api().files(folder))
                    done += file.size == smallSize;
                return done >= smallFiles;
            };
            while (!arrived())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        state.SetIterationTime(total);
        totals += total;
        settled(service, folder, target);
        onService += differences(serviceTree(service, folder), expected);
        inMount += differences(localTree(target), expected);
    }
    state.counters["last_cp_s"] = copied;
    state.counters["files_per_s"] = smallFiles * static_cast<double>(state.iterations()) / totals;
    state.counters["wrong_on_service"] = onService;
    state.counters["wrong_in_mount"] = inMount;
}

void smallFilesWithTheKit(benchmark::State& state, const Devservice& service) {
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

void gitClone(benchmark::State& state, const Devservice& service) {
    const std::string clone = "git clone -q --no-hardlinks " + quoted(PANDREL_SOURCE_DIR) + " ";
    const auto reference = workDir / "clone";
    if (!std::filesystem::exists(reference) && !run(state, clone + quoted(reference)))
        return;
    auto workingTree = [](Tree tree) {
        std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with(".git/"); });
        return tree;
    };
    const auto expected = workingTree(localTree(reference));
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    int round = 0, onService = 0, inMount = 0, broken = 0;
    for (auto _ : state) {
        const std::string name = "Clone " + std::to_string(++round);
        const auto target = mount.mountPoint() / name;
        std::string folder;
        state.SetIterationTime(seconds([&] {
            run(state, clone + quoted(target));
            folder = folderNamed(service, name);
            settled(service, folder, target);
        }));
        const auto shown = localTree(target);
        onService += differences(serviceTree(service, folder), shown);
        inMount += differences(workingTree(shown), expected);
        broken += std::system(
                      ("git -C " + quoted(target) + " fsck --strict --no-progress 2>/dev/null").c_str()) != 0;
        broken +=
            std::system(("test -z \"$(git -C " + quoted(target) + " status --porcelain)\"").c_str()) != 0;
    }
    state.counters["service_unlike_mount"] = onService;
    state.counters["mount_unlike_source"] = inMount;
    state.counters["git_checks_failed"] = broken;
}

// 90 folders of 999 files and a folder "Big" of 10,000: over 100,000 items. Once, before the first
// listing.
void seedLarge(const Devservice& service) {
    static bool seeded = false;
    if (std::exchange(seeded, true))
        return;
    httplib::Client raw(service.origin());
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
    return "ls -l " + quoted(folder) + " > /dev/null";
}

void firstListing(benchmark::State& state, const Devservice& service) {
    seedLarge(service);
    for (auto _ : state) {
        std::filesystem::remove_all(workDir / "state");
        pandrel::bench::Mount mount(workDir, service.server, service.token);
        mount.start(false);
        state.SetIterationTime(seconds([&] { run(state, listLong(mount.mountPoint() / "Big")); }));
    }
}

void repeatListing(benchmark::State& state, const Devservice& service) {
    seedLarge(service);
    const auto local = workDir / "local-folder";
    std::filesystem::create_directories(local);
    for (int i = 0; i < listedFiles; ++i)
        std::ofstream(local / ("seeded " + std::to_string(i) + ".txt")) << "seeded\n";
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, service.server, service.token);
    mount.start();
    const auto big = listLong(mount.mountPoint() / "Big");
    run(state, big);
    auto ours = [&] { return seconds([&] { run(state, big); }); };
    auto locals = [&] { return seconds([&] { run(state, listLong(local)); }); };
    auto totals = pandrel::bench::alternate(state, ours, locals);
    state.counters["mount_ms"] = totals.ours * 1000 / static_cast<double>(state.iterations());
    state.counters["local_ms"] = totals.curls * 1000 / static_cast<double>(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    platform::Log::setSink([](const std::string&) {});
    workDir = pandrel::bench::makeWorkDir("mount-small");
    return pandrel::bench::runWithDataFolder(
        argc, argv, workDir,
        {
            {"CopyInto/2000_files_of_4KiB/through_the_mount", smallFilesThroughTheMount, 3},
            {"CopyInto/2000_files_of_4KiB/with_the_kit", smallFilesWithTheKit, 3},
            {"GitClone/this_checkout/through_the_mount", gitClone, 3},
            {"FirstListing/10000_files/with_100000_items", firstListing, 3},
            {"RepeatListing/10000_files/with_100000_items", repeatListing, 6},
        });
}
