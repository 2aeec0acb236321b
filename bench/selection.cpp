// The keep selection and sharing tags at the sizes of a large vault: every row's state of a
// 100,000-folder tree, edits near its root, and reads of the shared suite's large values.
#include "bench/TemporaryHome.h"
#include "kit/model/AppConfig.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/FolderTree.h"
#include "kit/model/SyncPrefs.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

using tovik::FolderTree;
using tovik::SyncSelection;

constexpr int folderCount = 100'000;
constexpr int fanout = 7; // 7 + 49 + ... + 16,807 folders above the sixth level, 80,393 on it

// Ids shaped like the service's (36 characters), distinct and in no useful order.
std::string folderID(int i) {
    // The 36 characters plus the terminating NUL fit in 40; for i = 0 the id is
    // 00000000-4e1a-4b2c-9d3e-000000000000.
    char text[40];
    // Unsigned multiplication wraps modulo 2^32, so the hex prefix scrambles the order; the
    // trailing decimal i alone keeps the ids distinct.
    unsigned x = static_cast<unsigned>(i) * 2654435761u;
    std::snprintf(text, sizeof text, "%08x-4e1a-4b2c-9d3e-%012d", x, i);
    return text;
}

FolderTree::Parents vaultParents() {
    FolderTree::Parents parents;
    // The first fanout folders are top-level. Any other folder i hangs under i / fanout - 1, so
    // 7..13 go under 0 and 14..20 under 1, and a parent always comes before its children in the
    // list.
    for (int i = 0; i < folderCount; ++i)
        parents.emplace_back(folderID(i), i < fanout ? std::nullopt
                                                     : std::optional<std::string>(folderID(i / fanout - 1)));
    return parents;
}

// The tree is built once on first use and shared by the state and edit benchmarks, so none of them
// times the build.
const FolderTree& vault() {
    static const FolderTree tree(vaultParents());
    return tree;
}

std::vector<std::string> allFolders() {
    // "root" is included as well, so 100,001 ids are asked for per iteration.
    std::vector<std::string> ids{"root"};
    for (int i = 0; i < folderCount; ++i)
        ids.push_back(folderID(i));
    return ids;
}

// Every 100th folder of the lowest level kept: most rows must look all the way down.
SyncSelection scatteredSelection() {
    SyncSelection s;
    // Counts down from 99,999 in steps of 100 while above 0, keeping 1,000 folders; the last one
    // kept is 99.
    for (int i = folderCount - 1; i > folderCount - 100 * 1000; i -= 100)
        s.kept.insert(folderID(i));
    return s;
}

void BM_BuildTree(benchmark::State& state) {
    // Parents are made outside the loop, so only the tree construction is timed.
    auto parents = vaultParents();
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderTree(parents));
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_StateOfEveryFolder(benchmark::State& state) {
    const auto& tree = vault();
    auto ids = allFolders();
    SyncSelection s = scatteredSelection();
    // Each iteration makes one state call per id, so the time grows with the 100,001 ids.
    for (auto _ : state)
        for (const auto& id : ids)
            benchmark::DoNotOptimize(s.state(id, tree));
    state.counters["folders"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_StateOfEveryFolder)->Unit(benchmark::kMillisecond);

void BM_StatesOfWholeTree(benchmark::State& state) {
    const auto& tree = vault();
    SyncSelection s = scatteredSelection();
    // One call covers the whole tree, to set against the per-id loop above.
    for (auto _ : state)
        benchmark::DoNotOptimize(s.states(tree));
}
BENCHMARK(BM_StatesOfWholeTree)->Unit(benchmark::kMillisecond);

void BM_CheckTopLevelFolder(benchmark::State& state) {
    const auto& tree = vault();
    SyncSelection start = scatteredSelection();
    for (auto _ : state) {
        // Each iteration starts from a fresh copy of the same 1,000-folder selection, and that
        // copy is part of the timed work.
        SyncSelection s = start;
        // Id 3 is below fanout, so it is a top-level folder.
        s.check(folderID(3), tree);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CheckTopLevelFolder)->Unit(benchmark::kMillisecond);

void BM_UncheckBelowKeptRoot(benchmark::State& state) {
    const auto& tree = vault();
    for (auto _ : state) {
        // Only root is kept at the start. fanout + 3 = 10, whose parent is 10 / 7 - 1 = 0, a
        // top-level folder.
        SyncSelection s{{"root"}, {}};
        s.uncheck(folderID(fanout + 3), tree); // a second-level folder
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_UncheckBelowKeptRoot)->Unit(benchmark::kMillisecond);

struct SharedFolder {
    std::string id;
    std::optional<std::int64_t> collaboratorCount;
    std::optional<bool> hasActiveLink;
};

// Stores 10,000 kept folders and their sharing data for the read benchmarks. Collaborator counts
// cycle from 1 to 5, and even-numbered folders have an active link.
void fillSuite() {
    SyncSelection s;
    std::vector<SharedFolder> shared;
    for (int i = 0; i < 10'000; ++i) {
        s.kept.insert(folderID(i));
        shared.push_back({folderID(i), i % 5 + 1, i % 2 == 0});
    }
    tovik::SyncPrefs::save(s);
    tovik::FolderSharing::update(shared, true, false);
}

void BM_ReadSelection(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::SyncPrefs::selection());
}
BENCHMARK(BM_ReadSelection)->Unit(benchmark::kMicrosecond);

void BM_IsKept(benchmark::State& state) {
    // Folder 9,999 is the last one that fillSuite keeps.
    auto id = folderID(9'999);
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::SyncPrefs::isKept(id));
}
BENCHMARK(BM_IsKept)->Unit(benchmark::kMicrosecond);

void BM_SharingTag(benchmark::State& state) {
    // 4,321 is odd, so its row has no active link, and it has 4,321 % 5 + 1 = 2 collaborators.
    auto id = folderID(4'321);
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::FolderSharing::tag(id));
}
BENCHMARK(BM_SharingTag)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    pandrel::bench::TemporaryHome home;
    // The suite is filled once before any benchmark runs; home lives until main returns, so it
    // outlasts every benchmark.
    fillSuite();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
