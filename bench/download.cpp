// Fetches the contents of a 1 GiB vault file through FileProviderExtension (item lookup, download
// link, streamed download into the downloads folder) from a loopback server and, in the same run,
// downloads the same URL with `curl -o`. The server is cpp-httplib in a child process, streaming the
// file from disk through a content provider. Reports both throughputs, their ratio, and the growth
// of this process's peak resident memory during the fetch.
#include "bench/Loopback.h"
#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "platform/keychain/MemoryKeychain.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <httplib.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;
std::string serverBase;

// The service of one file "f1": its record, its download link, and its bytes read from disk in
// pieces of 1 MiB as the connection takes them.
[[noreturn]] void serve(int portPipe) {
    httplib::Server server;
    int source = ::open((workDir / "source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    server.Get("/api/vault/items/f1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"kind":"file","id":"f1","name":"big.bin","size":1073741824,)"
                        R"("content_version":"1","metadata_version":"1"})",
                        "application/json");
    });
    server.Post("/api/vault/files/f1/download", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"download_url":"/blob/f1"})", "application/json");
    });
    server.Get("/blob/f1", [source](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(fileSize), "application/octet-stream",
                                 [source](size_t offset, size_t length, httplib::DataSink& sink) {
                                     static thread_local std::vector<char> buffer(1 << 20);
                                     size_t want = std::min(length, buffer.size());
                                     ssize_t n =
                                         ::pread(source, buffer.data(), want, static_cast<off_t>(offset));
                                     return n > 0 && sink.write(buffer.data(), static_cast<size_t>(n));
                                 });
    });
    pandrel::bench::listenAndReport(server, portPipe);
}

// The fetched file; fails the benchmark when the fetch failed or came out short.
std::filesystem::path fetch(pandrel::FileProviderExtension& extension, benchmark::State& state) {
    std::promise<std::optional<platform::URL>> done;
    extension.fetchContentsForItemWithIdentifier(
        "f1", std::nullopt, {},
        [&](std::optional<platform::URL> file, platform::FileProviderReplicatedExtension::Item,
            std::exception_ptr) { done.set_value(std::move(file)); });
    auto file = done.get_future().get();
    if (!file || std::filesystem::file_size(file->filePath()) != static_cast<std::uintmax_t>(fileSize)) {
        state.SkipWithError("the fetch failed or came out short");
        return {};
    }
    return file->filePath();
}

void BM_Fetch1GiB(benchmark::State& state) {
    const std::string& base = serverBase;
    tovik::AppConfig::setServer(*platform::URL::parse(base));
    pandrel::FileProviderExtension extension({"vault", "Pandrel"});
    const std::string curl = "curl -sS -f -o " + (workDir / "curl.out").string() + " " + base + "blob/f1";
    double fetched = 0, curled = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        pandrel::bench::restartPeak();
        long before = pandrel::bench::statusKiB("VmRSS:");
        std::filesystem::path file;
        double t = pandrel::bench::seconds([&] { file = fetch(extension, state); });
        growthKiB = std::max(growthKiB, pandrel::bench::statusKiB("VmHWM:") - before);
        std::filesystem::remove(file);
        double c = pandrel::bench::seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -o failed");
        });
        std::filesystem::remove(workDir / "curl.out");
        state.SetIterationTime(t);
        fetched += t;
        curled += c;
    }
    pandrel::bench::report(state, fileSize, {"fetch_MiB_s", "curl_MiB_s", "fetch_to_curl"}, fetched, curled,
                           growthKiB);
}
BENCHMARK(BM_Fetch1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    workDir = pandrel::bench::makeWorkDir("download");
    // Settings, the app-group container and the keychain of this run only.
    for (const char* dir : {"config", "data", "cache"})
        std::filesystem::create_directories(workDir / dir);
    ::setenv("HOME", workDir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (workDir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (workDir / "cache").c_str(), 1);
    platform::Keychain::install(std::make_shared<platform::MemoryKeychain>());
    pandrel::bench::makeRandomFile(workDir / "source.bin", fileSize);
    pandrel::bench::ChildServer server(serve); // before any thread starts
    serverBase = server.base();

    pandrel::bench::runBenchmarks(argc, argv);

    std::filesystem::remove_all(workDir);
    return 0;
}
