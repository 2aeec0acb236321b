// What a host that keeps the extension loaded for weeks relies on, measured against devservice:
// - item lookups per second from 64 threads at once (as a FUSE daemon calls), the stored session
//   read through the Secret Service on every call, through a CachingKeychain in front of it, and
//   from memory alone for reference;
// - 10,000 lookups started at once: wall time and the most threads the process had meanwhile;
// - 100,000 tasks each spawned by the one before (completions that start further work): the
//   resident memory the chain holds when its last task runs, and after it;
// - a fetch whose download stalls half way, cancelled through its progress: the time until its
//   completion comes (no bytes move, so libcurl looks at the cancellation once a second at most),
//   and the partial files left.
// The Secret Service is a GNOME Keyring of its own on a private bus (tests/support/with-keyring),
// under which the program starts itself again.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "bench/TemporaryHome.h"
#include "fileprovider/ContentDownload.h"
#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "kit/model/Folder.h"
#include "kit/model/SessionStore.h"
#include "platform/keychain/CachingKeychain.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/task/Task.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Item = platform::FileProviderReplicatedExtension::Item;

constexpr int callers = 64;
constexpr int lookupsPerIteration = 2'048;
constexpr int burst = 10'000;
constexpr int chainLength = 100'000;

struct Vault {
    platform::URL server;
    std::string token;
    std::string folderId;
};
std::optional<Vault> vault;

// Threads of this process now, as the kernel counts them.
long processThreads() {
    return pandrel::bench::statusKiB("Threads:");
}

// Counts answers until `expected` have come; records whether any was an error.
class Answers {
public:
    explicit Answers(int expected) : left_(expected) {}
    void answer(bool failed) {
        std::lock_guard lock(mutex_);
        failed_ = failed_ || failed;
        if (--left_ == 0)
            done_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0; });
        return !failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int left_;
    bool failed_ = false;
};

void lookUp(pandrel::FileProviderExtension& extension, const std::shared_ptr<Answers>& answers) {
    extension.itemForIdentifier(vault->folderId, {}, [answers](Item item, std::exception_ptr error) {
        answers->answer(!item || error);
    });
}

// The keychain a host would lend, holding the signed-in session.
std::shared_ptr<platform::Keychain> keychainFor(const std::string& kind) {
    std::shared_ptr<platform::Keychain> keychain;
    if (kind == "memory")
        keychain = std::make_shared<platform::MemoryKeychain>();
    else if (kind == "secret_service")
        keychain = std::make_shared<platform::SecretServiceKeychain>();
    else
        keychain =
            std::make_shared<platform::CachingKeychain>(std::make_shared<platform::SecretServiceKeychain>());
    platform::Keychain::install(keychain);
    tovik::SessionStore::save({vault->token, "bench@example.com", "free", platform::Date::distantFuture()});
    return keychain;
}

void BM_ItemLookupsFrom64Threads(benchmark::State& state, const std::string& keychainKind) {
    auto keychain = keychainFor(keychainKind);
    if (tovik::SessionStore::lastSaveStatus() != platform::errSecSuccess)
        return state.SkipWithError("the keychain refused the session (no Secret Service?)");
    pandrel::FileProviderExtension extension({"vault", "Pandrel"});
    for (auto _ : state) {
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < callers; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < lookupsPerIteration / callers; ++i) {
                    auto one = std::make_shared<Answers>(1);
                    lookUp(extension, one);
                    if (!one->wait())
                        failed = true;
                }
            });
        for (auto& t : threads)
            t.join();
        if (failed)
            return state.SkipWithError("a lookup failed");
    }
    state.SetItemsProcessed(state.iterations() * lookupsPerIteration);
    platform::Keychain::install(nullptr);
}

void BM_10000LookupsAtOnce(benchmark::State& state) {
    auto keychain = keychainFor("caching_secret_service");
    pandrel::FileProviderExtension extension({"vault", "Pandrel"});
    long peakThreads = 0;
    for (auto _ : state) {
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                peakThreads = std::max(peakThreads, processThreads());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto answers = std::make_shared<Answers>(burst);
        for (int i = 0; i < burst; ++i)
            lookUp(extension, answers);
        bool ok = answers->wait();
        sampling = false;
        sampler.join();
        if (!ok)
            return state.SkipWithError("a lookup failed");
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["peak_process_threads"] = static_cast<double>(peakThreads);
    state.counters["pool_limit"] = static_cast<double>(platform::Task::maximumThreads);
    platform::Keychain::install(nullptr);
}

// Each task starts the next one and returns, as a completion that spawns further work does. The
// last one notes the resident memory while it runs: all that the chain still holds.
void spawnChain(int left, long& lastKiB, std::latch& done) {
    if (left == 0) {
        lastKiB = pandrel::bench::statusKiB("VmRSS:");
        done.count_down();
        return;
    }
    platform::Task::spawn([left, &lastKiB, &done] { spawnChain(left - 1, lastKiB, done); });
}

void BM_ChainOf100000Spawns(benchmark::State& state) {
    long atLast = 0, after = 0; // the most of any iteration
    for (auto _ : state) {
        const long before = pandrel::bench::statusKiB("VmRSS:");
        long last = 0;
        std::latch done(1);
        spawnChain(chainLength, last, done);
        done.wait();
        atLast = std::max(atLast, last - before);
        after = std::max(after, pandrel::bench::statusKiB("VmRSS:") - before);
    }
    state.SetItemsProcessed(state.iterations() * chainLength);
    state.counters["rss_growth_at_last_MiB"] = static_cast<double>(atLast) / 1024;
    state.counters["rss_growth_after_MiB"] = static_cast<double>(after) / 1024;
}

// A content server whose one file sends 1,000 of its 1,000,000 bytes and then nothing for ten
// seconds.
[[noreturn]] void serveStallingFile(int portPipe) {
    httplib::Server server;
    server.Get("/api/vault/items/s1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"kind":"file","id":"s1","name":"s.bin","size":1000000,)"
                        R"("content_version":"1","metadata_version":"1"})",
                        "application/json");
    });
    server.Post("/api/vault/files/s1/download", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"download_url":"/blob/s1"})", "application/json");
    });
    server.Get("/blob/s1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1'000'000, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         return sink.write(std::string(1'000, 'x').data(), 1'000);
                                     std::this_thread::sleep_for(std::chrono::seconds(10));
                                     return false;
                                 });
    });
    pandrel::bench::listenAndReport(server, portPipe);
}
std::optional<platform::URL> stallingServer;

std::size_t partialDownloads() {
    auto folder = pandrel::ContentDownload::directory("vault");
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

void BM_CancelAStalledFetch(benchmark::State& state) {
    platform::Keychain::install(std::make_shared<platform::MemoryKeychain>());
    tovik::AppConfig::setServer(*stallingServer);
    pandrel::FileProviderExtension extension({"vault", "Pandrel"});
    std::size_t left = 0;
    for (auto _ : state) {
        auto answers = std::make_shared<Answers>(1);
        auto progress = extension.fetchContentsForItemWithIdentifier(
            "s1", std::nullopt, {}, [answers](std::optional<platform::URL>, Item, std::exception_ptr error) {
                answers->answer(!error);
            });
        while (partialDownloads() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // until the transfer idles
        state.SetIterationTime(pandrel::bench::seconds([&] {
            progress->cancel();
            answers->wait();
        }));
        left += partialDownloads();
    }
    state.counters["partial_files_left"] = static_cast<double>(left);
    if (vault)
        tovik::AppConfig::setServer(vault->server);
    platform::Keychain::install(nullptr);
}

Vault signIn(const std::filesystem::path& binary, const std::filesystem::path& workDir, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child);
    auto folder = tovik::TovikAPI(server, token).createFolder("bench", std::nullopt);
    return {server, token.value_or(""), folder.id};
}

// Starts this program again on a private bus with a keyring of its own, unless it runs there.
void runUnderPrivateKeyring(char** argv) {
    if (std::getenv("PANDREL_TEST_BUS"))
        return;
    const std::string script = std::string(PANDREL_SOURCE_DIR) + "/tests/support/with-keyring";
    std::vector<char*> args{const_cast<char*>("bash"), const_cast<char*>(script.c_str())};
    for (char** a = argv; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    ::execvp("bash", args.data());
    std::fprintf(stderr, "cannot start %s: the Secret Service cases are left out\n", script.c_str());
}

} // namespace

int main(int argc, char** argv) {
    runUnderPrivateKeyring(argv);
    pandrel::bench::TemporaryHome home;
    const auto workDir = pandrel::bench::makeWorkDir("host");
    int port = 0;
    std::vector<pid_t> children{
        pandrel::bench::startChildServer(serveStallingFile, port)}; // before any thread
    stallingServer = platform::URL::parse("http://127.0.0.1:" + std::to_string(port) + "/");
    vault = pandrel::bench::withDevservice(children, [&](const std::filesystem::path& binary, pid_t& child) {
        return signIn(binary, workDir, child);
    });
    if (vault) {
        tovik::AppConfig::setServer(vault->server);
        for (const char* kind : {"memory", "secret_service", "caching_secret_service"})
            benchmark::RegisterBenchmark((std::string("ItemLookupsFrom64Threads/") + kind).c_str(),
                                         BM_ItemLookupsFrom64Threads, std::string(kind))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark("10000LookupsAtOnce", BM_10000LookupsAtOnce)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("ChainOf100000Spawns", BM_ChainOf100000Spawns)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("CancelAStalledFetch", BM_CancelAStalledFetch)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
