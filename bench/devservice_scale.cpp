// devservice at scale, its state kept in a data folder: 10,000 vault file creations over REST as the
// client makes them (the vault upload opened, the TUS creation and PATCH, the upload completed), from
// three threads as the file-provider service uploads, on a service that already holds 90,000 items.
// Then, with 100,000 items, the listing of the folder of the 10,000 new files and a pass over the
// change feed without a cursor, every page of it. The 90,000 items are seeded through POST
// /debug/seed, a thousand at a time; the measured creations all go over REST.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "bench/TemporaryHome.h"
#include "kit/model/ChangePage.h"
#include "kit/model/Folder.h"
#include "kit/model/VaultFile.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

constexpr int seededFolders = 90;
constexpr int seededFilesEach = 999; // with its folder, a thousand items
constexpr int createdFiles = 10'000;
constexpr int uploadThreads = 3;
constexpr int stretch = 1'000; // the rates of the first and the last this many creations

std::filesystem::path workDir;

struct Service {
    platform::URL server;
    std::optional<std::string> token;
    std::string bigFolder; // where the creations go
};

tovik::TovikAPI api(const Service& service) {
    return tovik::TovikAPI(service.server, service.token);
}

// Folders of seeded files beside the folder that the creations fill.
Service start(const std::filesystem::path& binary, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child,
                                                           {"--data", (workDir / "data").string()});
    Service service{server, token, {}};
    std::string origin = server.absoluteString();
    origin.pop_back(); // the slash after the port
    httplib::Client raw(origin);
    raw.set_read_timeout(60); // a thousand files in one change
    const httplib::Headers auth{{"Authorization", "Bearer " + token.value_or("")}};
    for (int i = 0; i < seededFolders; ++i) {
        const auto folder = api(service).createFolder("Seeded " + std::to_string(i), std::nullopt);
        const nlohmann::json body = {{"folder_id", folder.id}, {"files", seededFilesEach}};
        auto seeded = raw.Post("/debug/seed", auth, body.dump(), "application/json");
        if (!seeded || seeded->status != 200)
            throw std::runtime_error("POST /debug/seed failed");
    }
    service.bigFolder = api(service).createFolder("Big", std::nullopt).id;
    return service;
}

double rate(double from, double to) {
    return stretch / std::max(to - from, 1e-9);
}

void create(benchmark::State& state, const Service& service) {
    const auto source = workDir / "small.txt";
    std::ofstream(source) << "a few bytes\n";
    for (auto _ : state) {
        std::atomic<int> next = 0;
        std::mutex mutex;
        std::vector<double> finished; // seconds from the start at which each creation ended
        std::string failure;
        const auto begin = std::chrono::steady_clock::now();
        auto upload = [&] {
            const auto client = api(service);
            for (int i = next++; i < createdFiles; i = next++) {
                try {
                    client.uploadToVault(source, "file " + std::to_string(i) + ".txt", service.bigFolder,
                                         false, {});
                } catch (const std::exception& e) {
                    std::lock_guard lock(mutex);
                    failure = e.what();
                    next = createdFiles;
                }
                std::lock_guard lock(mutex);
                finished.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < uploadThreads; ++t)
            threads.emplace_back(upload);
        for (auto& thread : threads)
            thread.join();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        std::sort(finished.begin(), finished.end());
        const double total = finished.back();
        state.SetIterationTime(total);
        state.counters["files_per_s"] = createdFiles / total;
        state.counters["first_1000_per_s"] = rate(0, finished[stretch - 1]);
        state.counters["last_1000_per_s"] = rate(finished[createdFiles - stretch - 1], total);
    }
}

void list(benchmark::State& state, const Service& service) {
    std::size_t listed = 0;
    for (auto _ : state)
        state.SetIterationTime(
            pandrel::bench::seconds([&] { listed = api(service).files(service.bigFolder).size(); }));
    state.counters["files"] = static_cast<double>(listed);
    if (listed != createdFiles)
        state.SkipWithError("the folder does not list every created file");
}

void changeFeed(benchmark::State& state, const Service& service) {
    std::size_t items = 0, pages = 0;
    for (auto _ : state) {
        items = pages = 0;
        state.SetIterationTime(pandrel::bench::seconds([&] {
            std::string cursor;
            for (bool more = true; more; ++pages) {
                auto page = api(service).changes(cursor, 500);
                items += page.items.size();
                cursor = page.cursor;
                more = page.hasMore;
            }
        }));
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["pages"] = static_cast<double>(pages);
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    workDir = pandrel::bench::makeWorkDir("devservice-scale");
    std::vector<pid_t> children;
    if (auto service = pandrel::bench::withDevservice(children, start)) {
        auto add = [&](const char* name, void (*run)(benchmark::State&, const Service&), int iterations) {
            benchmark::RegisterBenchmark(name, run, *service)
                ->Iterations(iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("Create10000Files/with_90000_items", create, 1);
        add("ListFolderOf10000Files/with_100000_items", list, 5);
        add("ChangeFeedWithoutCursor/with_100000_items", changeFeed, 3);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
