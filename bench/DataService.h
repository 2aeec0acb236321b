#pragma once

// The main() of a benchmark program against devservice keeping its state in a data folder, as
// `make run` runs it.

#include "bench/Devservice.h"
#include "bench/Loopback.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

namespace pandrel::bench {

// A benchmark against devservice, timed by hand in milliseconds.
struct DevserviceBenchmark {
    const char* name;
    void (*run)(benchmark::State&, const Devservice&);
    int iterations;
};

// main() of a benchmark program against devservice keeping its state in `workDir`/data, as `make
// run` runs it: runs `benchmarks`, then stops devservice and removes `workDir`.
inline int runWithDataFolder(int argc, char** argv, const std::filesystem::path& workDir,
                             const std::vector<DevserviceBenchmark>& benchmarks) {
    std::vector<pid_t> children;
    auto start = [&](const std::filesystem::path& binary, pid_t& child) {
        return startDevservice(binary, workDir, "bench@example.com", child,
                               {"--data", (workDir / "data").string()});
    };
    if (auto service = withDevservice(children, start)) {
        for (const auto& b : benchmarks)
            benchmark::RegisterBenchmark(b.name, b.run, *service)
                ->Iterations(b.iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}

} // namespace pandrel::bench
