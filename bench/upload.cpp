// Uploads a 1 GiB file over loopback through TusUploader and, in the same run, with `curl -T` (one
// plain PUT) to the same server, a cpp-httplib TUS + PUT server in a child process that streams
// every body to disk. Reports both throughputs, their ratio, and the growth of this process's peak
// resident memory during the TUS upload.
#include "kit/client/TusUploader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;
int serverPort = 0;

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
    int port = server.bind_to_any_port("127.0.0.1");
    if (::write(portPipe, &port, sizeof port) != sizeof port)
        std::_Exit(1);
    server.listen_after_bind();
    std::_Exit(0);
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

void makeSource(const std::filesystem::path& path) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 20); // 8 MiB
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t written = 0; written < fileSize; written += 8 << 20) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), 8 << 20);
    }
}

double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Upload1GiB(benchmark::State& state) {
    const auto source = workDir / "source.bin";
    const std::string base = "http://127.0.0.1:" + std::to_string(serverPort) + "/";
    const tovik::TusUploader uploader(tovik::TovikAPI(*platform::URL::parse(base), std::nullopt));
    const std::string curl =
        "curl -sS -f -o /dev/null -H 'Expect:' -T " + source.string() + " " + base + "put";
    double tus = 0, put = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
        long before = statusKiB("VmRSS:");
        double t = seconds([&] { uploader.upload(source, "files", {{"filename", "source.bin"}}, {}); });
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        double p = seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -T failed");
        });
        state.SetIterationTime(t);
        tus += t;
        put += p;
    }
    if (std::filesystem::file_size(workDir / "tus.out") != static_cast<std::uintmax_t>(fileSize))
        state.SkipWithError("the TUS upload came out short");
    const double mib = static_cast<double>(fileSize) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(fileSize * state.iterations());
    state.counters["tus_MiB_s"] = mib / tus;
    state.counters["curl_put_MiB_s"] = mib / put;
    state.counters["tus_to_curl"] = put / tus;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024;
}
BENCHMARK(BM_Upload1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/pandrel-upload-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    workDir = pattern;
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    pid_t child = ::fork(); // before any thread starts
    if (child == 0)
        serve(fds[1]);
    if (::read(fds[0], &serverPort, sizeof serverPort) != sizeof serverPort)
        return 1;
    makeSource(workDir / "source.bin");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(workDir);
    return 0;
}
