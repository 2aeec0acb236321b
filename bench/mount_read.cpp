// Reading through the mounted vault against devservice, in the same run as the yardsticks:
// - a downloaded 1 GiB file read with cat through the mount, against cat of the same file in the
//   content store, both from disk (their cached pages dropped first), and both again from the page
//   cache;
// - the first open of a 1 GiB online-only file until its last byte is read (the download included),
//   against curl -o of its download link.
// The peak growth of this process's resident memory (the mount host) is reported beside.
#include "bench/Devservice.h"
#include "bench/Loopback.h"
#include "bench/Mount.h"
#include "bench/TemporaryHome.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pandrel::bench::seconds;

constexpr std::int64_t fileSize = std::int64_t(1) << 30;
std::filesystem::path workDir;

struct Target {
    platform::URL server;
    std::optional<std::string> token;
    std::string fileId;
};

Target devserviceTarget(const std::filesystem::path& binary, pid_t& child) {
    auto [server, token] = pandrel::bench::startDevservice(binary, workDir, "bench@example.com", child);
    auto id = tovik::TovikAPI(server, token)
                  .uploadToVault(workDir / "source.bin", "source.bin", std::nullopt, true, {});
    return {server, token, id};
}

// Writes the file's pages back and drops them, so that the next read comes from the disk.
void dropCache(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double run(benchmark::State& state, const std::string& command) {
    return seconds([&] {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(("failed: " + command).c_str());
    });
}

std::string cat(const std::filesystem::path& file) {
    return "cat '" + file.string() + "' > /dev/null";
}

// The content store's copy of a file of the mount: named by the file's inode number.
std::filesystem::path storedCopy(pandrel::bench::Mount& mount, const std::filesystem::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return mount.settings().stateFolder / "vault" / "contents" / std::to_string(st.st_ino);
}

void readDownloaded(benchmark::State& state, const Target& target, bool cached) {
    pandrel::bench::Mount mount(workDir, target.server, target.token);
    mount.start();
    const auto file = mount.mountPoint() / "source.bin";
    run(state, cat(file)); // downloads it
    const auto stored = storedCopy(mount, file);
    if (cached) {
        run(state, cat(file));
        run(state, cat(stored));
    }
    long growthKiB = 0;
    auto ours = [&] {
        if (!cached) {
            dropCache(file);
            dropCache(stored);
        }
        double t = 0;
        growthKiB = std::max(growthKiB, pandrel::bench::peakGrowthKiB([&] { t = run(state, cat(file)); }));
        return t;
    };
    auto cats = [&] {
        if (!cached)
            dropCache(stored);
        return run(state, cat(stored));
    };
    auto totals = pandrel::bench::alternate(state, ours, cats);
    pandrel::bench::report(state, fileSize, {"mount_MiB_s", "store_cat_MiB_s", "mount_to_cat"}, totals,
                           growthKiB);
}

void firstOpen(benchmark::State& state, const Target& target) {
    pandrel::bench::Mount mount(workDir, target.server, target.token);
    mount.start();
    const auto file = mount.mountPoint() / "source.bin";
    const auto link = tovik::TovikAPI(target.server, target.token).downloadLink(target.fileId);
    const auto copy = workDir / "curl.out";
    long growthKiB = 0;
    auto ours = [&] {
        std::promise<std::exception_ptr> evicted;
        mount.host().evictItem("vault", target.fileId, [&](std::exception_ptr e) { evicted.set_value(e); });
        if (evicted.get_future().get())
            state.SkipWithError("the file could not be evicted");
        double t = 0;
        growthKiB = std::max(growthKiB, pandrel::bench::peakGrowthKiB([&] { t = run(state, cat(file)); }));
        return t;
    };
    auto curls = [&] {
        double t = run(state, "curl -sS -f -o '" + copy.string() + "' '" + link.absoluteString() + "'");
        std::filesystem::remove(copy);
        return t;
    };
    auto totals = pandrel::bench::alternate(state, ours, curls);
    pandrel::bench::report(state, fileSize, {"first_open_MiB_s", "curl_MiB_s", "first_open_to_curl"}, totals,
                           growthKiB);
}

void readFromDisk(benchmark::State& state, const Target& target) {
    readDownloaded(state, target, false);
}

void readCached(benchmark::State& state, const Target& target) {
    readDownloaded(state, target, true);
}

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    workDir = pandrel::bench::makeWorkDir("mount-read");
    pandrel::bench::makeRandomFile(workDir / "source.bin", fileSize);
    std::vector<pid_t> children;
    auto devservice = pandrel::bench::withDevservice(children, devserviceTarget);
    if (!devservice) {
        std::fprintf(stderr, "devservice is not built beside this program: nothing to measure\n");
        return 1;
    }
    using Run = void (*)(benchmark::State&, const Target&);
    const std::pair<const char*, Run> benchmarks[] = {{"ReadDownloaded1GiB/disk", readFromDisk},
                                                      {"ReadDownloaded1GiB/cached", readCached},
                                                      {"FirstOpen1GiB/devservice", firstOpen}};
    for (auto [name, run] : benchmarks)
        benchmark::RegisterBenchmark(name, run, *devservice)
            ->Iterations(4)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pandrel::bench::stopChildren(children);
    std::filesystem::remove_all(workDir);
    return 0;
}
