// Listing through the mounted vault, against loopback servers in child processes that stand for
// the service:
// - the first `ls -l` of a folder of 10,000 files, listed through the folder enumerator;
// - `ls -l` of the same folder after a restart of the mount host (the item table warm, the kernel's
//   caches cold, the service answering nothing), against `ls -l` of a local folder of 10,000 files;
// - the resident memory of a mount host process whose item table holds 100,000 items from the
//   working set, before and after `ls -lR` of the whole mount.
#include "bench/HostProcess.h"
#include "bench/Loopback.h"
#include "bench/Mount.h"
#include "bench/TemporaryHome.h"
#include "platform/log/Log.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using pandrel::bench::seconds;

constexpr int listedFiles = 10'000;
constexpr int feedFolders = 1'000;
constexpr int feedItems = 100'000;
constexpr int pageSize = 500;
const char* created = "2024-05-01T12:30:45Z";
std::filesystem::path workDir;

void send(httplib::Response& res, const std::string& body) {
    res.set_content(body, "application/json; charset=utf-8");
}

// The vault of one folder "Big" holding 10,000 files; its change feed answers 503, so that the
// folders are listed by their enumerators.
[[noreturn]] void serveListing(int portPipe) {
    json files = json::array();
    for (int i = 0; i < listedFiles; ++i)
        files.push_back({{"id", "h" + std::to_string(i)},
                         {"name", "Report " + std::to_string(i) + ".pdf"},
                         {"size", 4096 + i},
                         {"mime_type", "application/pdf"},
                         {"folder_id", "big"},
                         {"created_at", created}});
    const std::string big = files.dump();
    const std::string top = json::array({{{"id", "big"}, {"name", "Big"}, {"created_at", created}}}).dump();
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get("/api/vault/folders", [&](const httplib::Request& req, httplib::Response& res) {
        send(res, req.has_param("parent_id") ? "[]" : top);
    });
    server.Get("/api/vault/files", [&](const httplib::Request& req, httplib::Response& res) {
        send(res, req.get_param_value("folder_id") == "big" ? big : "[]");
    });
    server.Get("/api/vault/changes", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        send(res, R"({"error":"busy"})");
    });
    pandrel::bench::listenAndReport(server, portPipe);
}

json feedItem(int i) {
    const bool folder = i < feedFolders;
    json item = {{"kind", folder ? "folder" : "file"},
                 {"id", (folder ? "d" : "f") + std::to_string(i)},
                 {"name", (folder ? "Folder " : "Photo ") + std::to_string(i) + (folder ? "" : ".jpg")},
                 {"size", folder ? 0 : 250'000 + i},
                 {"content_version", folder ? "" : "1"},
                 {"metadata_version", "1"},
                 {"created_at", created},
                 {"modified_at", created},
                 {"trashed", false}};
    if (!folder)
        item["parent_id"] = "d" + std::to_string(i % feedFolders);
    return item;
}

// A change feed of 100,000 items: 1,000 folders at the top, then files spread over them.
[[noreturn]] void serveFeed(int portPipe) {
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get("/api/vault/changes", [](const httplib::Request& req, httplib::Response& res) {
        auto cursor = req.get_param_value("cursor");
        int from = cursor.empty() ? 0 : std::stoi(cursor);
        json page = {{"items", json::array()}, {"deleted", json::array()}};
        for (int i = from; i < std::min(from + pageSize, feedItems); ++i)
            page["items"].push_back(feedItem(i));
        int next = std::min(from + pageSize, feedItems);
        page["cursor"] = std::to_string(next);
        page["has_more"] = next < feedItems;
        send(res, page.dump());
    });
    pandrel::bench::listenAndReport(server, portPipe);
}

platform::URL local(int port) {
    return *platform::URL::parse("http://127.0.0.1:" + std::to_string(port) + "/");
}

void run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

std::string listLong(const std::filesystem::path& folder) {
    return "ls -l '" + folder.string() + "' > /dev/null";
}

void firstListing(benchmark::State& state, int port) {
    for (auto _ : state) {
        std::filesystem::remove_all(workDir / "state");
        pandrel::bench::Mount mount(workDir, local(port), "token");
        mount.start();
        state.SetIterationTime(seconds([&] { run(state, listLong(mount.mountPoint() / "Big")); }));
    }
}

void warmListing(benchmark::State& state, int port) {
    const auto folder = workDir / "local-folder";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < listedFiles; ++i)
        std::ofstream(folder / ("Report " + std::to_string(i) + ".pdf")) << i;
    std::filesystem::remove_all(workDir / "state");
    pandrel::bench::Mount mount(workDir, local(port), "token");
    mount.start();
    run(state, listLong(mount.mountPoint() / "Big")); // fills the table
    run(state, listLong(folder));
    auto ours = [&] {
        mount.stop();
        mount.start();
        return seconds([&] { run(state, listLong(mount.mountPoint() / "Big")); });
    };
    auto locals = [&] { return seconds([&] { run(state, listLong(folder)); }); };
    auto totals = pandrel::bench::alternate(state, ours, locals);
    state.counters["mount_ms"] = totals.ours * 1000 / static_cast<double>(state.iterations());
    state.counters["local_ms"] = totals.curls * 1000 / static_cast<double>(state.iterations());
    state.counters["mount_to_local"] = totals.ours / totals.curls;
}

void hostMemory(benchmark::State& state, pandrel::bench::HostProcess* host) {
    double filled = 0;
    for (auto _ : state) {
        filled = seconds([&] { host->send('g'); });
        state.SetIterationTime(filled);
    }
    state.counters["rss_MiB"] = host->rssMiB();
    run(state, "ls -lR '" + (workDir / "host" / "vault").string() + "' > /dev/null");
    state.counters["rss_after_ls_lR_MiB"] = host->rssMiB();
    state.counters["peak_rss_MiB"] = static_cast<double>(host->statusKiB("VmHWM:")) / 1024;
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    platform::Log::setSink([](const std::string&) {}); // the feed of the listing server fails on purpose
    workDir = pandrel::bench::makeWorkDir("mount-list");
    int listingPort = 0, feedPort = 0;
    std::vector<pid_t> children{pandrel::bench::startChildServer(serveListing, listingPort),
                                pandrel::bench::startChildServer(serveFeed, feedPort)};
    {
        pandrel::bench::HostProcess host(workDir / "host", local(feedPort)); // before any thread starts
        benchmark::RegisterBenchmark("FirstListing10000", firstListing, listingPort)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ListAfterRestart10000", warmListing, listingPort)
            ->Iterations(6)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("HostWith100000Items", hostMemory, &host)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
