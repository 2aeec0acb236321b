// `ls -lR` of a large vault through the mount, first and again, with the mount host's resident
// memory after each, in the two ways a user meets the items:
// - ByChangeFeed: 10 folders of 10,000 files made on the service after the vault was mounted (a
//   second device, or a vault that changed while this computer was away), brought by a change pass
//   of the working set before the listing;
// - ByFolderListing: the same vault, its change feed failing, so that the first listing lists each
//   folder through its enumerator.
// The service is a loopback server in a child process; the mount host runs in a process of its own.
#include "bench/HostProcess.h"
#include "bench/Loopback.h"
#include "bench/TemporaryHome.h"
#include "platform/log/Log.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using pandrel::bench::seconds;

constexpr int folders = 10;
constexpr int filesPerFolder = 10'000;
constexpr int items = folders * (filesPerFolder + 1);
constexpr int pageSize = 500;
const char* created = "2024-05-01T12:30:45Z";
std::filesystem::path workDir;

void send(httplib::Response& res, const std::string& body) {
    res.set_content(body, "application/json; charset=utf-8");
}

// The i-th item in the order the service made them: each folder, then its files.
json item(int i) {
    const int folder = i / (filesPerFolder + 1), index = i % (filesPerFolder + 1);
    std::string folderId = "d";
    folderId += std::to_string(folder);
    if (index == 0)
        return {{"kind", "folder"},
                {"id", folderId},
                {"name", "Folder " + std::to_string(folder)},
                {"size", 0},
                {"content_version", ""},
                {"metadata_version", "1"},
                {"created_at", created},
                {"modified_at", created},
                {"trashed", false}};
    return {{"kind", "file"},
            {"id", "f" + std::to_string(i)},
            {"name", "Photo " + std::to_string(index) + ".jpg"},
            {"size", 250'000 + i},
            {"mime_type", "image/jpeg"},
            {"parent_id", folderId},
            {"folder_id", folderId},
            {"content_version", "1"},
            {"metadata_version", "1"},
            {"created_at", created},
            {"modified_at", created},
            {"trashed", false}};
}

// The service. Its change feed is empty until POST /bench/grow makes the vault (POST /bench/empty
// empties it again); GET /api/vault/folders and /api/vault/files list the vault as it is then. With
// `feedFails` the change feed answers 503, so that the mount lists folders through their enumerators.
[[noreturn]] void serve(int portPipe, bool feedFails) {
    bool grown = feedFails;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Post("/bench/grow", [&](const httplib::Request&, httplib::Response&) { grown = true; });
    server.Post("/bench/empty", [&](const httplib::Request&, httplib::Response&) { grown = feedFails; });
    server.Get("/api/vault/changes", [&](const httplib::Request& req, httplib::Response& res) {
        if (feedFails) {
            res.status = 503;
            return send(res, R"({"error":"busy"})");
        }
        const auto cursor = req.get_param_value("cursor");
        const int from = cursor.empty() ? 0 : std::stoi(cursor);
        const int to = std::min(from + pageSize, grown ? items : 0);
        json page = {{"items", json::array()}, {"deleted", json::array()}};
        for (int i = from; i < to; ++i)
            page["items"].push_back(item(i));
        page["cursor"] = std::to_string(std::max(from, to));
        page["has_more"] = to < (grown ? items : 0);
        send(res, page.dump());
    });
    server.Get("/api/vault/folders", [&](const httplib::Request& req, httplib::Response& res) {
        json list = json::array();
        if (grown && !req.has_param("parent_id"))
            for (int f = 0; f < folders; ++f)
                list.push_back(item(f * (filesPerFolder + 1)));
        send(res, list.dump());
    });
    server.Get("/api/vault/files", [&](const httplib::Request& req, httplib::Response& res) {
        json list = json::array();
        const auto folder = req.get_param_value("folder_id");
        if (grown && folder.size() > 1 && folder[0] == 'd') {
            const int first = std::stoi(folder.substr(1)) * (filesPerFolder + 1);
            for (int i = first + 1; i <= first + filesPerFolder; ++i)
                list.push_back(item(i));
        }
        send(res, list.dump());
    });
    pandrel::bench::listenAndReport(server, portPipe);
}

platform::URL local(int port) {
    return *platform::URL::parse("http://127.0.0.1:" + std::to_string(port) + "/");
}

void post(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    if (!client.Post(path))
        throw std::runtime_error("the service did not answer " + path);
}

// Lists the whole mount and checks that it showed every file.
double listAll(const std::filesystem::path& mount) {
    const auto out = workDir / "listing";
    const auto command = "ls -lR '" + mount.string() + "' > '" + out.string() + "'";
    int status = 0;
    const double t = seconds([&] { status = std::system(command.c_str()); });
    if (status != 0)
        throw std::runtime_error("failed: " + command);
    std::ifstream in(out);
    int files = 0;
    for (std::string line; std::getline(in, line);)
        files += line.starts_with("-");
    if (files != folders * filesPerFolder)
        throw std::runtime_error("the listing showed " + std::to_string(files) + " files");
    return t;
}

struct Figures {
    std::vector<double> first, repeated, rssIdle, rssFirst, rssRepeated, feed;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void tree(benchmark::State& state, int port, bool byFeed) {
    Figures f;
    for (auto _ : state) {
        try {
            std::filesystem::remove_all(workDir / "host");
            post(port, "/bench/empty");
            pandrel::bench::HostProcess host(workDir / "host", local(port));
            host.send('g');
            if (byFeed) {
                post(port, "/bench/grow");
                f.feed.push_back(seconds([&] { host.send('p'); }));
            }
            f.rssIdle.push_back(host.rssMiB());
            const double first = listAll(workDir / "host" / "vault");
            f.first.push_back(first);
            f.rssFirst.push_back(host.rssMiB());
            f.repeated.push_back(listAll(workDir / "host" / "vault"));
            f.rssRepeated.push_back(host.rssMiB());
            state.SetIterationTime(first);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["first_ms"] = median(f.first) * 1000;
    state.counters["repeated_ms"] = median(f.repeated) * 1000;
    state.counters["first_to_repeated"] = median(f.first) / median(f.repeated);
    state.counters["rss_idle_MiB"] = median(f.rssIdle);
    state.counters["rss_after_first_MiB"] = median(f.rssFirst);
    state.counters["rss_after_repeated_MiB"] = median(f.rssRepeated);
    if (byFeed)
        state.counters["change_pass_ms"] = median(f.feed) * 1000;
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    platform::Log::setSink([](const std::string&) {}); // the listing service's feed fails on purpose
    workDir = pandrel::bench::makeWorkDir("mount-tree");
    int feedPort = 0, listingPort = 0;
    std::vector<pid_t> children{
        pandrel::bench::startChildServer([](int pipe) { serve(pipe, false); }, feedPort),
        pandrel::bench::startChildServer([](int pipe) { serve(pipe, true); }, listingPort)};
    benchmark::RegisterBenchmark("ByChangeFeed", tree, feedPort, true)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ByFolderListing", tree, listingPort, false)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
