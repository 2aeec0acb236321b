#pragma once

// What the throughput benchmarks share: a folder of the run's own, a cpp-httplib server in a child
// process on loopback, a source file of random bytes, a stopwatch, the resident-memory figures of
// this process, and the counters that compare a transfer with curl's.

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pandrel::bench {

// A new folder under /tmp named after the benchmark; exits when it cannot be made.
inline std::filesystem::path makeWorkDir(const std::string& name) {
    std::string pattern = "/tmp/pandrel-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::_Exit(1);
    return pattern;
}

inline void runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// In the child: binds the server to a free loopback port, reports the port and serves until killed.
[[noreturn]] inline void listenAndReport(httplib::Server& server, int portPipe) {
    int port = server.bind_to_any_port("127.0.0.1");
    if (::write(portPipe, &port, sizeof port) != sizeof port)
        std::_Exit(1);
    server.listen_after_bind();
    std::_Exit(0);
}

// A server in a child process, forked at construction (make it before any thread starts): `serve`
// runs in the child, sets up its server and ends in listenAndReport. Killed at destruction.
class ChildServer {
public:
    explicit ChildServer(const std::function<void(int portPipe)>& serve) {
        int fds[2];
        if (::pipe(fds) != 0)
            std::_Exit(1);
        child_ = ::fork();
        if (child_ == 0)
            serve(fds[1]);
        if (::read(fds[0], &port_, sizeof port_) != sizeof port_)
            std::_Exit(1);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ~ChildServer() {
        ::kill(child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
    }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    pid_t child_ = -1;
    int port_ = 0;
};

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

// Restarts the peak resident size (VmHWM) at the current size.
inline void restartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A file of `size` random bytes (a multiple of 8 MiB), the same on every run.
inline void makeRandomFile(const std::filesystem::path& path, std::int64_t size) {
    constexpr std::int64_t block = 8 << 20;
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> words(block / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t written = 0; written < size; written += block) {
        for (auto& word : words)
            word = random();
        out.write(reinterpret_cast<const char*>(words.data()), block);
    }
}

inline double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The throughputs of `bytes` moved per iteration by ours and by curl in the seconds each took over
// all iterations, ours over curl's, and the peak growth of resident memory.
struct Comparison { // the names of the counters
    std::string ours;
    std::string curls;
    std::string ratio;
};
inline void report(benchmark::State& state, std::int64_t bytes, const Comparison& names, double ours,
                   double curls, long growthKiB) {
    const double mib = static_cast<double>(bytes) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters[names.ours] = mib / ours;
    state.counters[names.curls] = mib / curls;
    state.counters[names.ratio] = curls / ours;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024;
}

} // namespace pandrel::bench
