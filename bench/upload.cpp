// Uploads a 1 GiB file over loopback through TusUploader and, in the same run, with `curl -T` (one
// plain PUT) to the same server. Reports both throughputs, their ratio, and the growth of this
// process's peak resident memory during the TUS upload. Two servers: a cpp-httplib TUS + PUT server
// in a child process that streams every body to disk, and devservice (its vault upload and its PUT
// sink) when it is built beside this program or named by PANDREL_DEVSERVICE.
#include "kit/client/TusUploader.h"
#include "kit/model/LoginResult.h"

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
#include <thread>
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

// The last line of `file` that starts with `prefix`, without it; waits up to ten seconds for it.
std::string awaitLine(const std::filesystem::path& file, std::string_view prefix) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::ifstream in(file);
        std::string line, found;
        while (std::getline(in, line))
            if (line.starts_with(prefix))
                found = line.substr(prefix.size());
        if (!found.empty())
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("no line " + std::string(prefix) + " in " + file.string());
}

std::optional<std::filesystem::path> findDevservice() {
    if (const char* named = std::getenv("PANDREL_DEVSERVICE"))
        return named;
    auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "devservice" /
                  "devservice";
    if (std::filesystem::exists(beside))
        return beside;
    return std::nullopt;
}

// Starts devservice, signs in and gives a target that uploads into the vault.
Target devserviceTarget(const std::filesystem::path& binary, pid_t& child) {
    const auto out = workDir / "devservice.out", err = workDir / "devservice.err";
    child = ::fork();
    if (child == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execl(binary.c_str(), "devservice", "--port", "0", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    auto server = *platform::URL::parse(awaitLine(out, "devservice: listening on ") + "/");
    const std::string email = "bench@example.com";
    tovik::TovikAPI signedOut(server, std::nullopt);
    signedOut.startLogin(email);
    auto token =
        signedOut.verifyLogin(email, awaitLine(err, "devservice: code for " + email + ": "), {}).token;
    return {[server, token](const std::filesystem::path& source) {
                tovik::TovikAPI(server, token).uploadToVault(source, "source.bin", std::nullopt, true, {});
            },
            server.absoluteString() + "sink/source.bin",
            {}};
}

void uploadBenchmark(benchmark::State& state, const Target& target) {
    const auto source = workDir / "source.bin";
    const std::string curl =
        "curl -sS -f -o /dev/null -H 'Expect:' -T " + source.string() + " " + target.putURL;
    double tus = 0, put = 0;
    long growthKiB = 0;
    auto runTus = [&] {
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
        long before = statusKiB("VmRSS:");
        double t = seconds([&] { target.upload(source); });
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        return t;
    };
    auto runCurl = [&] {
        return seconds([&] {
            if (std::system(curl.c_str()) != 0)
                state.SkipWithError("curl -T failed");
        });
    };
    bool tusFirst = true; // alternates, so that neither pays for the other's disk writeback
    for (auto _ : state) {
        double t = 0;
        if (tusFirst) {
            t = runTus();
            put += runCurl();
        } else {
            put += runCurl();
            t = runTus();
        }
        tusFirst = !tusFirst;
        state.SetIterationTime(t);
        tus += t;
    }
    if (!target.uploaded.empty() &&
        std::system(("cmp -s " + source.string() + " " + target.uploaded.string()).c_str()) != 0)
        state.SkipWithError("the server holds other bytes than were sent");
    const double mib = static_cast<double>(fileSize) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(fileSize * state.iterations());
    state.counters["tus_MiB_s"] = mib / tus;
    state.counters["curl_put_MiB_s"] = mib / put;
    state.counters["tus_to_curl"] = put / tus;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024;
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/pandrel-upload-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    workDir = pattern;
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    pid_t httplibChild = ::fork(); // before any thread starts
    if (httplibChild == 0)
        serve(fds[1]);
    int port = 0;
    if (::read(fds[0], &port, sizeof port) != sizeof port)
        return 1;
    makeSource(workDir / "source.bin");

    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const Target httplibServer{[base](const std::filesystem::path& source) {
                                   tovik::TusUploader(
                                       tovik::TovikAPI(*platform::URL::parse(base), std::nullopt))
                                       .upload(source, "files", {{"filename", "source.bin"}}, {});
                               },
                               base + "put", workDir / "tus.out"};
    std::vector<pid_t> children{httplibChild};
    std::optional<Target> devservice;
    if (auto binary = findDevservice()) {
        pid_t child = 0;
        try {
            devservice = devserviceTarget(*binary, child);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "devservice left out: %s\n", e.what());
        }
        if (child > 0)
            children.push_back(child);
    }

    auto add = [](const char* name, const Target& target) {
        benchmark::RegisterBenchmark(name, uploadBenchmark, target)
            ->Iterations(4)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("Upload1GiB/httplib_server", httplibServer);
    if (devservice)
        add("Upload1GiB/devservice", *devservice);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (pid_t child : children) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    std::filesystem::remove_all(workDir);
    return 0;
}
