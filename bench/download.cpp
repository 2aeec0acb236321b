// Fetches the contents of a 1 GiB vault file through FileProviderExtension (item lookup, download
// link, download streamed into the downloads folder) and, in the same run, downloads the same link
// with `curl -o`. Reports both throughputs, their ratio, and the growth of this process's peak
// resident memory during the fetch. Two servers: a cpp-httplib server in a child process that
// streams the file from disk, and devservice (the file uploaded into its vault first) when it is
// built beside this program or named by PANDREL_DEVSERVICE.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "bench/TemporaryHome.h"
#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/keychain/MemoryKeychain.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <future>
#include <httplib.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;

// A service holding the source file as a vault file.
struct Target {
    platform::URL server;
    std::optional<std::string> token;
    std::string fileId;
};

// The vault of one file "f1": its record, its download link, and its bytes read from disk in
// pieces of 1 MiB as the connection takes them.
[[noreturn]] void serve(int portPipe) {
    httplib::Server server;
    int source = ::open((workDir / "source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    server.Get("/api/vault/items/f1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"kind":"file","id":"f1","name":"source.bin","size":1073741824,)"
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

// Starts devservice, signs in and uploads the source file into the vault.
Target devserviceTarget(const std::filesystem::path& binary, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child);
    auto id = tovik::TovikAPI(server, token)
                  .uploadToVault(workDir / "source.bin", "source.bin", std::nullopt, true, {});
    return {server, token, id};
}

// The fetched file, or empty when the fetch failed.
std::filesystem::path fetch(pandrel::FileProviderExtension& extension, const std::string& id) {
    std::promise<std::optional<platform::URL>> done;
    extension.fetchContentsForItemWithIdentifier(
        id, std::nullopt, {},
        [&](std::optional<platform::URL> file, platform::FileProviderReplicatedExtension::Item,
            std::exception_ptr) { done.set_value(std::move(file)); });
    auto file = done.get_future().get();
    return file ? file->filePath() : std::filesystem::path();
}

bool sameAsSource(const std::filesystem::path& file) {
    return std::system(("cmp -s " + (workDir / "source.bin").string() + " " + file.string()).c_str()) == 0;
}

void downloadBenchmark(benchmark::State& state, const Target& target) {
    tovik::AppConfig::setServer(target.server);
    tovik::SessionStore::save(
        {target.token.value_or(""), "bench@example.com", "free", platform::Date::distantFuture()});
    const auto link = tovik::TovikAPI(target.server, target.token).downloadLink(target.fileId);
    const auto copy = workDir / "curl.out";
    const std::string curl = "curl -sS -f -o " + copy.string() + " " + link.absoluteString();
    pandrel::FileProviderExtension extension({"vault", "Pandrel"});
    long growthKiB = 0;
    auto runFetch = [&] {
        std::filesystem::path file;
        double t = 0;
        growthKiB = std::max(growthKiB, pandrel::bench::peakGrowthKiB([&] {
                                 t = pandrel::bench::seconds([&] { file = fetch(extension, target.fileId); });
                             }));
        if (file.empty() || !sameAsSource(file))
            state.SkipWithError("the fetch failed or brought other bytes");
        std::filesystem::remove(file);
        return t;
    };
    auto runCurl = [&] {
        double t = pandrel::bench::seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -o failed");
        });
        std::filesystem::remove(copy);
        return t;
    };
    auto totals = pandrel::bench::alternate(state, runFetch, runCurl);
    pandrel::bench::report(state, fileSize, {"fetch_MiB_s", "curl_MiB_s", "fetch_to_curl"}, totals,
                           growthKiB);
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home; // settings, the app-group container and the downloads folder
    platform::Keychain::install(std::make_shared<platform::MemoryKeychain>());
    workDir = pandrel::bench::makeWorkDir("download");
    pandrel::bench::makeRandomFile(workDir / "source.bin", fileSize);
    int port = 0;
    std::vector<pid_t> children{pandrel::bench::startChildServer(serve, port)}; // before any thread starts
    const Target httplibServer{*platform::URL::parse("http://127.0.0.1:" + std::to_string(port) + "/"),
                               std::nullopt, "f1"};
    auto devservice = pandrel::bench::withDevservice(children, devserviceTarget);
    pandrel::bench::runBenchmarks<Target>(
        argc, argv, downloadBenchmark,
        {{"Fetch1GiB/httplib_server", httplibServer}, {"Fetch1GiB/devservice", devservice}});

    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
