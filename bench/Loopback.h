#pragma once

// What the throughput benchmarks share: a cpp-httplib server in a child process on loopback, a
// source file of random bytes, a stopwatch, the resident-memory figures of this process, and the
// counters that compare a transfer with curl's.

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <optional>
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

// In the child: binds the server to a free loopback port, reports the port and serves until killed.
[[noreturn]] inline void listenAndReport(httplib::Server& server, int portPipe) {
    int port = server.bind_to_any_port("127.0.0.1");
    if (::write(portPipe, &port, sizeof port) != sizeof port)
        std::_Exit(1);
    server.listen_after_bind();
    std::_Exit(0);
}

// Forks a child that runs `serve` (which ends in listenAndReport) and waits for its port. Fork it
// before any thread starts. The child lives until stopChildren.
inline pid_t startChildServer(const std::function<void(int portPipe)>& serve, int& port) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::_Exit(1);
    pid_t child = ::fork();
    if (child == 0)
        serve(fds[1]);
    if (::read(fds[0], &port, sizeof port) != sizeof port)
        std::_Exit(1);
    ::close(fds[0]);
    ::close(fds[1]);
    return child;
}

inline void stopChildren(const std::vector<pid_t>& children) {
    for (pid_t child : children) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

// Runs `work` and gives how far it raised the peak resident size above the size before, in KiB.
inline long peakGrowthKiB(const std::function<void()>& work) {
    std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
    long before = statusKiB("VmRSS:");
    work();
    return statusKiB("VmHWM:") - before;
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

// Seconds of ours and of curl's over all iterations.
struct Totals {
    double ours = 0;
    double curls = 0;
};

// Each iteration runs ours and curl's once, in turns first, so that neither always pays for the
// other's disk writeback; the iteration's time is ours. Each function gives the seconds it took.
inline Totals alternate(benchmark::State& state, const std::function<double()>& ours,
                        const std::function<double()>& curls) {
    Totals totals;
    bool oursFirst = true;
    for (auto _ : state) {
        double t = 0;
        if (oursFirst) {
            t = ours();
            totals.curls += curls();
        } else {
            totals.curls += curls();
            t = ours();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(t);
        totals.ours += t;
    }
    return totals;
}

// The names of the counters that compare our transfer with curl's.
struct Comparison {
    std::string ours;
    std::string curls;
    std::string ratio;
};

// The throughputs of `bytes` moved per iteration by ours and by curl in the seconds each took over
// all iterations, curl's time over ours, and the peak growth of resident memory.
inline void report(benchmark::State& state, std::int64_t bytes, const Comparison& names, Totals seconds,
                   long growthKiB) {
    const double ours = seconds.ours, curls = seconds.curls;
    const double mib = static_cast<double>(bytes) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters[names.ours] = mib / ours;
    state.counters[names.curls] = mib / curls;
    state.counters[names.ratio] = curls / ours;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024;
}

// Runs `run` on each target that is there, four iterations each, timed by `run` in milliseconds.
template <class Target>
void runBenchmarks(int argc, char** argv, void (*run)(benchmark::State&, const Target&),
                   const std::vector<std::pair<std::string, std::optional<Target>>>& targets) {
    for (const auto& [name, target] : targets)
        if (target)
            benchmark::RegisterBenchmark(name.c_str(), run, *target)
                ->Iterations(4)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace pandrel::bench
