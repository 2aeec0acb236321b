// The mount against a service that breaks its own rules, as a hostile or broken one would: folders
// that are their own parents or each other's, parents made up without end, a change feed that does
// not move on, replies that never come. Every walk and every loop ends, with an error, and the
// host always stops.
#include "fileproviderd/Ancestry.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/core/Directories.h"
#include "platform/core/FreeSpace.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "tests/fileproviderd/MountedVault.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/ScopedEnv.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;
using Code = platform::FileProviderError::Code;
using nlohmann::json;

std::int64_t codeOf(const std::exception_ptr& error) {
    auto e = platform::FileProviderError::from(error);
    return e ? e->code() : 0;
}

json changePage(json items, const std::string& cursor, bool hasMore) {
    return {
        {"items", std::move(items)}, {"deleted", json::array()}, {"cursor", cursor}, {"has_more", hasMore}};
}

// A service that answers from the items it holds, whatever their parents say: the change feed
// (every item, cursor "c1"), lookups and folder listings. A test's script answers first.
class HostileServer : public MountedVault {
protected:
    // Runs under the server's lock, so that once setScript() returned no request runs the old one.
    using Script = std::function<std::optional<Reply>(const RecordedRequest&)>;

    void signIn() override {
        tovik::AppConfig::setServer(server.url());
        tovik::SessionStore::save({"tok", "ada@example.com", "free", platform::Date::distantFuture()});
        server.handle([this](const RecordedRequest& r) { return answer(r); });
    }

    // An item of `kind` ("folder" or "file") in `parent` (none: at the top), named after its id; a
    // file's record says it holds `size` bytes.
    void put(const std::string& id, const std::string& kind, const std::optional<std::string>& parent,
             std::int64_t size = 3) {
        json item = {{"kind", kind},
                     {"id", id},
                     {"name", id},
                     {"size", kind == "file" ? size : 0},
                     {"content_version", "1"},
                     {"metadata_version", std::to_string(++versions_)},
                     {"created_at", "2024-05-01T10:00:00Z"}};
        if (parent)
            item["parent_id"] = *parent;
        std::lock_guard lock(mutex_);
        items_[id] = item;
    }
    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    // How many requests went to paths that begin with `prefix`.
    std::size_t requested(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path.starts_with(prefix);
        return n;
    }
    // The error of the path of an item; fails the test when no answer comes within a minute.
    std::exception_ptr pathError(const std::string& id) {
        auto done = std::make_shared<std::promise<std::exception_ptr>>();
        host().userVisiblePath("vault", id, [done](std::optional<std::string> path, std::exception_ptr e) {
            done->set_value(e ? e
                              : std::make_exception_ptr(std::runtime_error("found at " + path.value_or(""))));
        });
        auto answer = done->get_future();
        if (answer.wait_for(60s) != std::future_status::ready)
            throw std::runtime_error("the path of " + id + " was not answered");
        return answer.get();
    }

    RecordingServer server;

private:
    Reply answer(const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        if (script_)
            if (auto reply = script_(r))
                return *reply;
        const std::string items = "/api/vault/items/";
        if (r.path == "/api/vault/changes") {
            json all = json::array();
            for (const auto& [id, item] : items_)
                all.push_back(item);
            return Reply{200, changePage(all, "c1", false).dump()};
        }
        if (r.path.starts_with(items)) {
            auto found = items_.find(r.path.substr(items.size()));
            return found == items_.end() ? Reply{404, R"({"error":"not found"})"}
                                         : Reply{200, found->second.dump()};
        }
        if (r.path == "/api/vault/folders" || r.path == "/api/vault/files") {
            const bool folders = r.path == "/api/vault/folders";
            const auto equals = r.query.find('=');
            const auto in =
                equals == std::string::npos ? std::optional<std::string>() : r.query.substr(equals + 1);
            json list = json::array();
            for (const auto& [id, item] : items_) {
                auto parent = item.contains("parent_id") ? std::optional(item["parent_id"].get<std::string>())
                                                         : std::nullopt;
                if ((item["kind"] == "folder") != folders || parent != in)
                    continue;
                json entry = {
                    {"id", id}, {"name", id}, {"size", item["size"]}, {"created_at", item["created_at"]}};
                if (in)
                    entry[folders ? "parent_id" : "folder_id"] = *in;
                list.push_back(entry);
            }
            return Reply{200, list.dump()};
        }
        return Reply{404, R"({"error":"not found"})"};
    }

    std::mutex mutex_;
    std::map<std::string, json> items_;
    Script script_;
    int versions_ = 0;
};

// Walking up from an item to the top stops at a folder met twice, and at a depth no path reaches,
// with "no such item"; the calls that walk are answered, and the host goes on answering.
TEST_F(HostileServer, WalksUpTheParentsEndAtALoopOrTheDeepestPath) {
    using Items = std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>;
    struct Case {
        std::string name;
        Items items;
        std::string item; // whose path is asked for
        Script script{};
        std::size_t lookups = 0; // of items at most
    };
    const std::string items = "/api/vault/items/";
    std::vector<Case> cases = {
        {"a folder that is its own parent", {{"self", "folder", "self"}}, "self"},
        {"two folders each the other's parent", {{"a", "folder", "b"}, {"b", "folder", "a"}}, "a"},
        {"a file in such folders", {{"c", "folder", "d"}, {"d", "folder", "c"}, {"f", "file", "c"}}, "f"},
        {"an item not in the table, answered with another",
         {},
         "asked",
         [&](const RecordedRequest& r) -> std::optional<Reply> {
             if (r.path != items + "asked")
                 return std::nullopt;
             return Reply{200, R"({"kind":"folder","id":"other","name":"other","parent_id":"asked",)"
                               R"("metadata_version":"1"})"};
         },
         2},
        {"folders made up above it without end",
         {},
         "deep0",
         [&](const RecordedRequest& r) -> std::optional<Reply> {
             if (!r.path.starts_with(items + "deep"))
                 return std::nullopt;
             auto n = std::stoul(r.path.substr(items.size() + 4));
             json item = {{"kind", "folder"},
                          {"id", "deep" + std::to_string(n)},
                          {"name", "d"},
                          {"parent_id", "deep" + std::to_string(n + 1)},
                          {"metadata_version", "1"}};
             return Reply{200, item.dump()};
         },
         platform::fileproviderd::maxDepth + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [id, kind, parent] : c.items)
            put(id, kind, parent);
        setScript(c.script);
        syncNow();
        const auto before = requested(items);
        EXPECT_EQ(codeOf(pathError(c.item)), static_cast<std::int64_t>(Code::noSuchItem));
        EXPECT_LE(requested(items) - before, c.lookups);
        setScript(nullptr);
    }
    put("top", "folder", std::nullopt);
    syncNow();
    auto found = std::make_shared<std::promise<std::optional<std::string>>>();
    host().userVisiblePath("vault", "top", [found](auto path, auto) { found->set_value(path); });
    EXPECT_EQ(found->get_future().get(), at("top").string());
}

// A folder that a program stands in while the service puts the folder above it below it: moving
// a folder there fails at once, not walking the loop for ever.
TEST_F(HostileServer, AMoveIntoAFolderOnALoopFails) {
    put("P", "folder", std::nullopt);
    put("Q", "folder", "P");
    put("S", "folder", std::nullopt);
    syncNow();
    const auto go = scratch / "go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    std::future<Shell> move = std::async(std::launch::async, [&] {
        return shell("cd " + sh(at("P/Q")) + " && read line < " + sh(go) + " && mv " + sh(at("S")) + " .");
    });
    {
        std::ofstream release(go); // opens once the shell stands in Q
        put("P", "folder", "Q");
        syncNow();
        release << "go\n";
    }
    ASSERT_EQ(move.wait_for(60s), std::future_status::ready);
    auto moved = move.get();
    EXPECT_NE(moved.status, 0);
    EXPECT_NE(moved.output.find("No such file or directory"), std::string::npos) << moved.output;
    EXPECT_EQ(requested("/api/vault/folders/S/move"), 0u);
}

// A change feed that does not move on ends the pass with an error rather than being asked again
// and again; the pass is tried again later by itself.
TEST_F(HostileServer, AFeedThatDoesNotMoveOnEndsThePass) {
    // By the request's query. A pass may be a change pass from the anchor "c1" or, when it is
    // missing, an item pass from the start ("limit=500").
    using Pages = std::map<std::string, Reply>;
    struct Case {
        std::string name;
        Pages pages;
    };
    auto page = [](const std::string& cursor) {
        return Reply{200, changePage(json::array(), cursor, true).dump()};
    };
    const Reply expired{410, R"({"error":"expired"})"};
    std::vector<Case> cases = {
        {"a page that keeps its cursor", {{"limit=500", page("c1")}, {"cursor=c1&limit=500", page("c1")}}},
        {"pages that go back and forth",
         {{"limit=500", page("c1")},
          {"cursor=c1&limit=500", page("c2")},
          {"cursor=c2&limit=500", page("c1")}}},
        {"an item page that keeps its cursor",
         {{"cursor=c1&limit=500", expired}, {"limit=500", page("p")}, {"cursor=p&limit=500", page("p")}}},
        {"an item page with an empty cursor", {{"cursor=c1&limit=500", expired}, {"limit=500", page("")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScript([&](const RecordedRequest& r) -> std::optional<Reply> {
            auto found = c.pages.find(r.query);
            return r.path == "/api/vault/changes" && found != c.pages.end() ? std::optional(found->second)
                                                                            : std::nullopt;
        });
        const auto before = requested("/api/vault/changes");
        const auto passesBefore = mount()->workingSet().completedPasses();
        const auto logged = lines().size();
        // At most three requests a pass: a change page, or the expired one and two item pages.
        auto bounded = [&] {
            return requested("/api/vault/changes") - before <=
                   3 * (mount()->workingSet().completedPasses() - passesBefore);
        };
        syncNow();
        EXPECT_TRUE(bounded());
        // Tried again by itself, later each time, as boundedly.
        const auto passes = mount()->workingSet().completedPasses();
        EXPECT_TRUE(eventually([&] { return mount()->workingSet().completedPasses() > passes; }));
        EXPECT_TRUE(bounded());
        std::vector<int> delays;
        auto since = lines();
        for (auto line = since.begin() + static_cast<std::ptrdiff_t>(logged); line != since.end(); ++line)
            if (auto at = line->find("went back to"); at != std::string::npos)
                delays.push_back(std::stoi(line->substr(line->find("trying again in ", at) + 16)));
        EXPECT_GE(delays.size(), 2u);
        EXPECT_TRUE(std::is_sorted(delays.begin(), delays.end(), std::less_equal<>()))
            << testing::PrintToString(delays);
        EXPECT_TRUE(std::adjacent_find(delays.begin(), delays.end()) == delays.end())
            << testing::PrintToString(delays);
        setScript(nullptr);
        syncNow();
    }
}

// Stopping the host (as SIGTERM does) ends the calls that wait on a service that never answers:
// it does not wait for the service.
TEST_F(HostileServer, TheHostStopsWhileItsCallsWaitOnTheService) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    setScript([&](const RecordedRequest& r) -> std::optional<Reply> {
        if (!r.path.starts_with("/api/vault/items/held"))
            return std::nullopt;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        return Reply{404, R"({"error":"not found"})"};
    });
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    std::vector<std::shared_ptr<std::promise<std::exception_ptr>>> answers;
    for (const char* id : {"held1", "held2"}) {
        auto answer = std::make_shared<std::promise<std::exception_ptr>>();
        answers.push_back(answer);
        host().userVisiblePath("vault", id, [answer](auto, std::exception_ptr e) { answer->set_value(e); });
    }
    ASSERT_TRUE(eventually([&] { return requested("/api/vault/items/held") == 2; }));

    auto stopping = std::async(std::launch::async, [&] { stopHost(); });
    const bool stopped = stopping.wait_for(10s) == std::future_status::ready;
    release();
    setScript(nullptr); // once the held requests have left the script, which uses this frame
    stopping.get();
    EXPECT_TRUE(stopped) << "the host waited for the service";
    for (auto& answer : answers)
        EXPECT_TRUE(answer->get_future().get()); // cancelled
}

// The mount's state on a disk of its own, small enough to fill (a tmpfs of 48 MiB: needs root), and
// the downloads folder there too or on the test's disk.
class HostileDownloads : public HostileServer {
protected:
    void seed() override {
        smallDisk = scratch / "small";
        std::filesystem::create_directories(smallDisk);
        if (shell("mount -t tmpfs -o size=48m,mode=0700 pandrel-small " + sh(smallDisk)).status != 0) {
            smallDisk.clear();
            GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
        }
        settings.stateFolder = smallDisk / "state";
    }
    void TearDown() override {
        stopHost();
        dataHome.reset();
        if (!smallDisk.empty() && shell("umount " + sh(smallDisk)).status != 0)
            shell("umount -l " + sh(smallDisk));
        HostileServer::TearDown();
    }

    // Puts the downloads folder on the small disk, or back on the test's; the host starts again, so
    // that no thread reads the environment while it changes.
    void downloadOnTheSmallDisk(bool small) {
        if (dataHome.has_value() == small)
            return;
        stopHost();
        dataHome.reset();
        if (small)
            dataHome.emplace("XDG_DATA_HOME", (smallDisk / "data").string());
        startHost();
    }
    std::uint64_t freeOnTheSmallDisk() const { return platform::FreeSpace::available(smallDisk).value_or(0); }
    static std::vector<std::filesystem::path> downloads() {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 platform::applicationSupportDirectory() / tovik::AppConfig::appGroup / "downloads", ignored))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        return files;
    }

    std::filesystem::path smallDisk;
    std::optional<ScopedEnv> dataHome;
};

// A download never leaves the disk of the mount's state with less than its floor free, whatever the
// record says and however much the service sends: the open fails with ENOSPC and nothing of it stays,
// neither in the downloads folder nor in the content store. A record of size 0 is looked up once more
// before its contents are taken, as any record whose contents run past it.
TEST_F(HostileDownloads, ADownloadStopsBeforeTheDiskGoesBelowItsFloor) {
    struct Case {
        std::string name;
        bool downloadsOnTheSmallDisk;
        std::int64_t record; // the size the record says
        std::int64_t again;  // the size it says when looked up once more
        std::size_t sent;    // what the service sends
        bool chunked;        // without announcing its length
        bool opens;
        std::size_t lookups; // of the item, for the open
    };
    // The small disk has about 46 MiB free, 30 MiB above the floor: 36 MiB fit on it, but not above.
    const std::size_t past = 36 << 20, within = 4 << 20;
    const auto pastSize = static_cast<std::int64_t>(past), withinSize = static_cast<std::int64_t>(within);
    const std::vector<Case> cases = {
        {"a record of 0, a stream past the floor", true, 0, 0, past, true, false, 2},
        {"a record of 0, an announced length past the floor", true, 0, 0, past, false, false, 2},
        {"a record of its size, past the floor", true, pastSize, pastSize, past, false, false, 1},
        {"a record of 0, copied onto the small disk past the floor", false, 0, 0, past, true, false, 2},
        {"a record of 0, then of its size, room above the floor", true, 0, withinSize, within, true, true, 2},
        {"a record of 0, then of its size, copied with room above the floor", false, 0, withinSize, within,
         true, true, 2},
    };
    ASSERT_TRUE(platform::FreeSpace::floor > within && platform::FreeSpace::floor < past);
    const std::string bytes(past, 'b');
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        downloadOnTheSmallDisk(c.downloadsOnTheSmallDisk);
        const std::string id = "file" + std::to_string(++n);
        // Outlives the case: a request may still come in before the next case's script is set.
        auto lookups = std::make_shared<std::atomic<std::size_t>>(0);
        setScript([id, &c, &bytes, lookups](const RecordedRequest& r) -> std::optional<Reply> {
            if (r.path == "/api/vault/items/" + id) {
                json item = {{"kind", "file"},
                             {"id", id},
                             {"name", id},
                             {"size", (*lookups)++ == 0 ? c.record : c.again},
                             {"content_version", "1"},
                             {"metadata_version", "1"}};
                return Reply{200, item.dump()};
            }
            if (r.path == "/api/vault/files/" + id + "/download")
                return Reply{200, json{{"download_url", "/blob/" + id}}.dump()};
            if (r.path != "/blob/" + id)
                return std::nullopt;
            Reply blob{200, bytes.substr(0, c.sent), {}, "application/octet-stream"};
            blob.chunked = c.chunked;
            return blob;
        });
        put(id, "file", std::nullopt, c.record);
        syncNow();
        const auto free = freeOnTheSmallDisk();

        auto opened = shell("cat " + sh(at(id)) + " | wc -c");
        EXPECT_EQ(*lookups, c.lookups);
        EXPECT_THAT(downloads(), testing::IsEmpty());
        if (c.opens) {
            EXPECT_EQ(opened.output, std::to_string(c.sent) + "\n");
            continue;
        }
        EXPECT_THAT(opened.output, testing::HasSubstr("No space left on device"));
        EXPECT_GE(freeOnTheSmallDisk() + (1 << 20), free) << "the contents stayed";
    }
    setScript(nullptr);
}

} // namespace
} // namespace pandrel::test
