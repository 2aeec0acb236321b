// Uploads a 1 GiB file over loopback through TusUploader and, in the same run, with `curl -T` (one
// plain PUT) to the same server, a cpp-httplib TUS + PUT server in a child process that streams
// every body to disk. Reports both throughputs, their ratio, and the growth of this process's peak
// resident memory during the TUS upload.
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
std::string serverBase;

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

void BM_Upload1GiB(benchmark::State& state) {
    const auto source = workDir / "source.bin";
    const std::string& base = serverBase;
    const tovik::TusUploader uploader(tovik::TovikAPI(*platform::URL::parse(base), std::nullopt));
    const std::string curl =
        "curl -sS -f -o /dev/null -H 'Expect:' -T " + source.string() + " " + base + "put";
    double tus = 0, put = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        pandrel::bench::restartPeak();
        long before = pandrel::bench::statusKiB("VmRSS:");
        double t = pandrel::bench::seconds([&] {
            uploader.upload(source, "files", {{"filename", "source.bin"}}, {});
        });
        growthKiB = std::max(growthKiB, pandrel::bench::statusKiB("VmHWM:") - before);
        double p = pandrel::bench::seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -T failed");
        });
        state.SetIterationTime(t);
        tus += t;
        put += p;
    }
    if (std::filesystem::file_size(workDir / "tus.out") != static_cast<std::uintmax_t>(fileSize))
        state.SkipWithError("the TUS upload came out short");
    pandrel::bench::report(state, fileSize, {"tus_MiB_s", "curl_put_MiB_s", "tus_to_curl"}, tus, put,
                           growthKiB);
}
BENCHMARK(BM_Upload1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    workDir = pandrel::bench::makeWorkDir("upload");
    pandrel::bench::ChildServer server(serve); // before any thread starts
    serverBase = server.base();
    pandrel::bench::makeRandomFile(workDir / "source.bin", fileSize);

    pandrel::bench::runBenchmarks(argc, argv);

    std::filesystem::remove_all(workDir);
    return 0;
}
