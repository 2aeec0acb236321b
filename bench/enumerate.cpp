// The extension's enumerators against a loopback server in a child process, so that this process's
// CPU time is the extension's own: a change pass over a 500-item page with 200 dirty folders that
// the page already holds (1 change request + 200 file listings), and a 10,000-item folder listing.
// Wall time per pass, with the process's CPU time beside it. Also every property of 10,000 item
// records, read with small and large stored selections, in time per item.
#include "bench/Loopback.h"
#include "bench/TemporaryHome.h"
#include "fileprovider/FileProviderItem.h"
#include "fileprovider/FolderEnumerator.h"
#include "fileprovider/WorkingSetEnumerator.h"
#include "kit/model/AppConfig.h"
#include "kit/model/Folder.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;
using Items = std::vector<std::shared_ptr<platform::FileProviderItemProtocol>>;

constexpr int dirtyFolders = 200;
constexpr int pageItems = 500;
constexpr int listedFolders = 1'000;
constexpr int listedFiles = 9'000;
const char* created = "2024-05-01T12:30:45Z";

std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

json changeItem(const std::string& kind, const std::string& id, const std::string& parent) {
    return {{"kind", kind},
            {"id", id},
            {"parent_id", parent},
            {"name", id + ".pdf"},
            {"size", 1048576},
            {"mime_type", "application/pdf"},
            {"content_version", "c1"},
            {"metadata_version", "m1"},
            {"created_at", created},
            {"modified_at", created},
            {"trashed", false}};
}

// The change page: folders d0..d199, then files whose folder is d(i % 200); and each folder's
// file listing, which holds only files of the page.
struct Replies {
    std::string changes;
    std::map<std::string, std::string> files; // by folder id
    std::string bigFolders, bigFiles;
};

Replies makeReplies() {
    Replies r;
    json page = {
        {"items", json::array()}, {"deleted", json::array()}, {"cursor", "c-2"}, {"has_more", false}};
    std::map<std::string, json> listings;
    for (int i = 0; i < pageItems; ++i) {
        bool folder = i < dirtyFolders;
        auto parent = folder ? std::string("top") : numbered("d", i % dirtyFolders);
        auto id = folder ? numbered("d", i) : numbered("f", i);
        page["items"].push_back(changeItem(folder ? "folder" : "file", id, parent));
        if (!folder)
            listings[parent].push_back({{"id", id},
                                        {"name", id + ".pdf"},
                                        {"size", 1},
                                        {"folder_id", parent},
                                        {"created_at", created}});
    }
    r.changes = page.dump();
    for (auto& [folder, list] : listings)
        r.files[folder] = list.dump();
    json folders = json::array(), files = json::array();
    for (int i = 0; i < listedFolders; ++i)
        folders.push_back({{"id", numbered("g", i)},
                           {"parent_id", "big"},
                           {"name", numbered("Folder ", i)},
                           {"created_at", created},
                           {"collaborator_count", i % 3},
                           {"has_active_link", i % 2 == 0}});
    for (int i = 0; i < listedFiles; ++i)
        files.push_back({{"id", numbered("h", i)},
                         {"name", numbered("Report ", i) + ".pdf"},
                         {"size", 4096 + i},
                         {"mime_type", "application/pdf"},
                         {"folder_id", "big"},
                         {"created_at", created}});
    r.bigFolders = folders.dump();
    r.bigFiles = files.dump();
    return r;
}

[[noreturn]] void serve(const Replies& replies, int portPipe) {
    httplib::Server server;
    // Headers and body go out in separate writes; without this each reply would wait for the
    // client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Sent as they are: httplib would compress plain "application/json" with brotli at its highest
    // quality, which takes the server seconds for the large listing.
    auto send = [](httplib::Response& res, const std::string& body) {
        res.set_content(body, "application/json; charset=utf-8");
    };
    server.Get("/api/vault/changes",
               [&](const httplib::Request&, httplib::Response& res) { send(res, replies.changes); });
    server.Get("/api/vault/folders",
               [&](const httplib::Request&, httplib::Response& res) { send(res, replies.bigFolders); });
    server.Get("/api/vault/files", [&](const httplib::Request& req, httplib::Response& res) {
        auto folder = req.get_param_value("folder_id");
        if (folder == "big")
            return send(res, replies.bigFiles);
        auto it = replies.files.find(folder);
        send(res, it == replies.files.end() ? "[]" : it->second);
    });
    pandrel::bench::listenAndReport(server, portPipe);
}

// Waits for the one finishing call of either kind of enumeration.
class Observer : public platform::FileProviderEnumerationObserver,
                 public platform::FileProviderChangeObserver {
public:
    void didEnumerateItems(Items items) override { count(items); }
    void didUpdateItems(Items items) override { count(items); }
    void didDeleteItemsWithIdentifiers(std::vector<platform::FileProviderItemIdentifier>) override {}
    void finishEnumeratingUpToPage(std::optional<platform::FileProviderPage>) override { finish(false); }
    void finishEnumeratingChangesUpToSyncAnchor(platform::FileProviderSyncAnchor, bool) override {
        finish(false);
    }
    void finishEnumeratingWithError(std::exception_ptr) override { finish(true); }

    // The number of items reported; throws when the enumeration failed.
    std::size_t wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_; });
        if (failed_)
            throw std::runtime_error("the enumeration failed");
        return items_;
    }

private:
    void count(const Items& items) {
        std::lock_guard lock(mutex_);
        items_ += items.size();
    }
    void finish(bool failed) {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            failed_ = failed;
        }
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false, failed_ = false;
    std::size_t items_ = 0;
};

void BM_ChangePass200DirtyFoldersInPage(benchmark::State& state) {
    std::vector<std::string> dirty;
    for (int i = 0; i < dirtyFolders; ++i)
        dirty.push_back(numbered("d", i));
    std::sort(dirty.begin(), dirty.end());
    std::size_t reported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tovik::AppConfig::shared()->setObject(dirty, "sync.dirty");
        state.ResumeTiming();
        auto observer = std::make_shared<Observer>();
        pandrel::WorkingSetEnumerator().enumerateChangesForObserver(observer, {"c-1"});
        reported = observer->wait();
    }
    if (reported != pageItems)
        state.SkipWithError("the pass did not report the page");
}
BENCHMARK(BM_ChangePass200DirtyFoldersInPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ListFolderOf10000Items(benchmark::State& state) {
    std::size_t reported = 0;
    for (auto _ : state) {
        auto observer = std::make_shared<Observer>();
        pandrel::FolderEnumerator("big").enumerateItemsForObserver(observer, {});
        reported = observer->wait();
    }
    if (reported != listedFolders + listedFiles)
        state.SkipWithError("the listing did not report every item");
}
BENCHMARK(BM_ListFolderOf10000Items)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// 1,000 folders and 9,000 files in them, of a few kinds; sharing tags for every folder.
std::vector<pandrel::FileProviderItem> itemRecords() {
    const char* names[] = {"report.pdf", "photo.jpg", "notes.txt", "README", "data.bin"};
    const char* mimes[] = {"application/pdf", "", "", "", "application/x-unknown"};
    std::vector<pandrel::FileProviderItem> items;
    for (int i = 0; i < listedFolders; ++i)
        items.emplace_back(tovik::VaultItem{"folder", numbered("g", i), "top", numbered("Folder ", i), 0,
                                            std::nullopt, "", "0", platform::Date{1}, platform::Date{1},
                                            false});
    for (int i = 0; i < listedFiles; ++i) {
        auto mime = mimes[i % 5][0] ? std::optional<std::string>(mimes[i % 5]) : std::nullopt;
        items.emplace_back(tovik::VaultItem{"file", numbered("h", i), numbered("g", i % listedFolders),
                                            names[i % 5], 4096, mime, "0", "0", platform::Date{1},
                                            platform::Date{2}, false});
    }
    return items;
}

// A selection of `size` kept and `size` partial folders, a tenth of them among the items' folders.
void storeSelection(int size) {
    tovik::SyncSelection s;
    for (int i = 0; i < size; ++i) {
        s.kept.insert(i % 10 ? numbered("x", i) : numbered("g", i % listedFolders));
        s.partial.insert(i % 10 ? numbered("y", i) : numbered("g", (i + 5) % listedFolders));
    }
    tovik::SyncPrefs::save(s);
    tovik::SyncPrefs::takeDirty();
}

void BM_ReadEveryPropertyOf10000Items(benchmark::State& state) {
    storeSelection(static_cast<int>(state.range(0)));
    auto items = itemRecords();
    for (auto _ : state)
        for (const auto& item : items) {
            benchmark::DoNotOptimize(item.itemIdentifier());
            benchmark::DoNotOptimize(item.parentItemIdentifier());
            benchmark::DoNotOptimize(item.filename());
            benchmark::DoNotOptimize(item.contentType());
            benchmark::DoNotOptimize(item.capabilities());
            benchmark::DoNotOptimize(item.itemVersion());
            benchmark::DoNotOptimize(item.isShared());
            benchmark::DoNotOptimize(item.isSharedByCurrentUser());
            benchmark::DoNotOptimize(item.contentPolicy());
            benchmark::DoNotOptimize(item.documentSize());
            benchmark::DoNotOptimize(item.creationDate());
            benchmark::DoNotOptimize(item.contentModificationDate());
        }
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.iterations() * items.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("kept and partial folders: " + std::to_string(state.range(0)) + " each");
}
BENCHMARK(BM_ReadEveryPropertyOf10000Items)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The server is forked first, before this process has threads or much memory: pages shared
    // with the child would cost a copy-on-write fault on their first write inside a measurement.
    int port = 0;
    pid_t child =
        pandrel::bench::startChildServer([](int portPipe) { serve(makeReplies(), portPipe); }, port);

    pandrel::bench::TemporaryHome home;
    tovik::AppConfig::setServer(*platform::URL::parse("http://127.0.0.1:" + std::to_string(port) + "/"));
    std::vector<tovik::Folder> shared;
    for (int i = 0; i < listedFolders; ++i)
        shared.push_back({numbered("g", i), "big", "", {}, {}, i % 3, i % 2 == 0});
    tovik::FolderSharing::update(shared, true, false);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pandrel::bench::stopChildren({child});
}
