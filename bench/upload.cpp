// Uploads a 1 GiB file over loopback through TusUploader and, in the same run, with `curl -T` (one
// plain PUT) to the same server. Reports both throughputs, their ratio, and the growth of this
// process's peak resident memory during the TUS upload. Two servers: a cpp-httplib TUS + PUT server
// in a child process that streams every body to disk, and devservice (its vault upload and its PUT
// sink) when it is built beside this program or named by PANDREL_DEVSERVICE.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "kit/client/TusUploader.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;

// A server to upload to: how the TUS upload goes, and where curl puts the same file.
struct Target {
    std::function<void(const std::filesystem::path&)> upload;
    std::string putURL;
    std::filesystem::path uploaded; // where the server wrote the TUS upload, when it says
};

// The server: POST /files opens an upload, PATCH /files/N appends at the named offset, PUT /put
// takes a whole body. Bodies go to disk as they arrive, never whole into memory.
[[noreturn]] void serve(int portPipe) {
    httplib::Server server;
    std::int64_t offset = 0;
    int out = -1;
    auto sink = [](int fd, std::int64_t& at, const httplib::ContentReader& read) {
        return read([&](const char* data, size_t length) {
            bool ok = ::pwrite(fd, data, length, at) == static_cast<ssize_t>(length);
            at += static_cast<std::int64_t>(length);
            return ok;
        });
    };
    server.Post("/files", [&](const httplib::Request&, httplib::Response& res) {
        if (out >= 0)
            ::close(out);
        out = ::open((workDir / "tus.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        offset = 0;
        res.status = 201;
        res.set_header("Location", "/files/1");
    });
    server.Patch("/files/1", [&](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& read) {
        if (req.get_header_value("Upload-Offset") != std::to_string(offset)) {
            res.status = 409;
            return;
        }
        res.status = sink(out, offset, read) ? 204 : 500;
        res.set_header("Upload-Offset", std::to_string(offset));
    });
    server.Put("/put",
               [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
                   int fd = ::open((workDir / "put.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                   std::int64_t at = 0;
                   res.status = sink(fd, at, read) ? 201 : 500;
                   ::close(fd);
               });
    pandrel::bench::listenAndReport(server, portPipe);
}

// Starts devservice, signs in and gives a target that uploads into the vault.
Target devserviceTarget(const std::filesystem::path& binary, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child);
    return {[server = server, token = token](const std::filesystem::path& source) {
                tovik::TovikAPI(server, token).uploadToVault(source, "source.bin", std::nullopt, true, {});
            },
            server.absoluteString() + "sink/source.bin",
            {}};
}

void uploadBenchmark(benchmark::State& state, const Target& target) {
    const auto source = workDir / "source.bin";
    const std::string curl =
        "curl -sS -f -o /dev/null -H 'Expect:' -T " + source.string() + " " + target.putURL;
    long growthKiB = 0;
    auto runTus = [&] {
        double t = 0;
        long growth = pandrel::bench::peakGrowthKiB(
            [&] { t = pandrel::bench::seconds([&] { target.upload(source); }); });
        growthKiB = std::max(growthKiB, growth);
        return t;
    };
    auto runCurl = [&] {
        return pandrel::bench::seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -T failed");
        });
    };
    auto totals = pandrel::bench::alternate(state, runTus, runCurl);
    if (!target.uploaded.empty() &&
        std::system(("cmp -s " + source.string() + " " + target.uploaded.string()).c_str()) != 0)
        state.SkipWithError("the server holds other bytes than were sent");
    pandrel::bench::report(state, fileSize, {"tus_MiB_s", "curl_put_MiB_s", "tus_to_curl"}, totals,
                           growthKiB);
}

} // namespace

int main(int argc, char** argv) {
    workDir = pandrel::bench::makeWorkDir("upload");
    int port = 0;
    std::vector<pid_t> children{pandrel::bench::startChildServer(serve, port)}; // before any thread starts
    pandrel::bench::makeRandomFile(workDir / "source.bin", fileSize);

    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const Target httplibServer{[base](const std::filesystem::path& source) {
                                   tovik::TusUploader(
                                       tovik::TovikAPI(*platform::URL::parse(base), std::nullopt))
                                       .upload(source, "files", {{"filename", "source.bin"}}, {});
                               },
                               base + "put", workDir / "tus.out"};
    auto devservice = pandrel::bench::withDevservice(children, devserviceTarget);
    pandrel::bench::runBenchmarks<Target>(
        argc, argv, uploadBenchmark,
        {{"Upload1GiB/httplib_server", httplibServer}, {"Upload1GiB/devservice", devservice}});

    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
