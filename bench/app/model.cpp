// The application model's main-thread costs: a keep-selection change over a 100,000-folder vault
// (stored, then the candidates for eviction found), and property writes that change nothing.
#include "app/core/AppModel.h"
#include "bench/TemporaryHome.h"
#include "kit/model/SyncPrefs.h"
#include "kit/model/Transfer.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

namespace {

using pandrel::AppModel;
using pandrel::Observed;
using tovik::FolderTree;
using tovik::SyncSelection;

constexpr int folderCount = 100'000;
constexpr int fanout = 7; // 7 top-level folders, six levels deep

std::string folderID(int i) {
    char text[40];
    unsigned x = static_cast<unsigned>(i) * 2654435761u;
    std::snprintf(text, sizeof text, "%08x-4e1a-4b2c-9d3e-%012d", x, i);
    return text;
}

const FolderTree& vault() {
    static const FolderTree tree([] {
        FolderTree::Parents parents;
        for (int i = 0; i < folderCount; ++i)
            parents.emplace_back(folderID(i), i < fanout
                                                  ? std::nullopt
                                                  : std::optional<std::string>(folderID(i / fanout - 1)));
        return parents;
    }());
    return tree;
}

// The whole vault kept, and the same with one top-level folder (a seventh of the vault) made online
// only: the settings tree's commonest edits, each scanning every folder.
SyncSelection everything() {
    return {{"root"}, {}};
}
SyncSelection oneFolderOnlineOnly() {
    auto s = everything();
    s.uncheck(folderID(0), vault());
    return s;
}

// The candidates found by asking each folder's states one by one, as the plain rule reads: for
// comparison with the one-pass scan the model makes.
SyncSelection::IDs askingEachState(const SyncSelection& before, const SyncSelection& after,
                                   const FolderTree& tree) {
    SyncSelection::IDs out;
    auto listed = [&](const std::string& id) {
        return before.state(id, tree) != tovik::CheckState::unchecked &&
               after.state(id, tree) == tovik::CheckState::unchecked;
    };
    if (listed("root"))
        out.insert("root");
    for (const auto& [id, parent] : tree.parent())
        if (listed(id) && after.state(parent, tree) != tovik::CheckState::unchecked)
            out.insert(id);
    return out;
}

void BM_ApplySelection(benchmark::State& state) {
    pandrel::bench::TemporaryHome home;
    platform::Keychain::install(std::make_shared<platform::MemoryKeychain>());
    platform::Log::setSink([](const std::string&) {});
    const auto& tree = vault();
    const SyncSelection selections[] = {everything(), oneFolderOnlineOnly()};
    tovik::SyncPrefs::save(selections[0]);
    AppModel model;
    int next = 1;
    for (auto _ : state) {
        model.applySelection(selections[next], tree);
        next = 1 - next;
    }
    state.counters["folders"] = folderCount;
    platform::Log::setSink(nullptr);
}
BENCHMARK(BM_ApplySelection)->Unit(benchmark::kMillisecond);

void BM_CandidatesInOnePass(benchmark::State& state) {
    const auto& tree = vault();
    auto before = everything(), after = oneFolderOnlineOnly();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppModel::newlyOnlineOnly(before, after, tree));
}
BENCHMARK(BM_CandidatesInOnePass)->Unit(benchmark::kMillisecond);

void BM_CandidatesAskingEachState(benchmark::State& state) {
    const auto& tree = vault();
    auto before = everything(), after = oneFolderOnlineOnly();
    if (askingEachState(before, after, tree) != AppModel::newlyOnlineOnly(before, after, tree))
        state.SkipWithError("the two scans disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(askingEachState(before, after, tree));
}
BENCHMARK(BM_CandidatesAskingEachState)->Unit(benchmark::kMillisecond);

// Five transfers as the panel shows them.
std::vector<tovik::Transfer> recent() {
    std::vector<tovik::Transfer> list;
    for (int i = 0; i < 5; ++i) {
        std::string id = "t", title = "Holiday photos ";
        id += std::to_string(i);
        title += std::to_string(i);
        list.push_back({id, title, 12, 48'000'000, 3, false, "active", platform::Date{800000000.0 + i},
                        platform::Date{790000000.0 + i}, "IMG_0001.jpg", "abcdefghijkl", false, false});
    }
    return list;
}

// A write of the model's property storage with the value it holds: one comparison, no signal.
template <class T>
void equalWrite(benchmark::State& state, const T& value) {
    Observed<T> stored(value);
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.set(value));
}

void BM_EqualWrite_Recent(benchmark::State& state) {
    equalWrite(state, recent());
}
BENCHMARK(BM_EqualWrite_Recent);

void BM_EqualWrite_Session(benchmark::State& state) {
    equalWrite(state, std::optional<tovik::StoredSession>(tovik::StoredSession{
                          "0123456789abcdef0123456789abcdef", "ada@example.com", "pro", {}}));
}
BENCHMARK(BM_EqualWrite_Session);

void BM_EqualWrite_Flag(benchmark::State& state) {
    equalWrite(state, true);
}
BENCHMARK(BM_EqualWrite_Flag);

// For scale: a refresh whose last transfer's download count changed, stored and told to one
// connected view (the view's redraw itself not counted).
void BM_ChangedWriteNotifies_Recent(benchmark::State& state) {
    pandrel::bench::TemporaryHome home;
    platform::Keychain::install(std::make_shared<platform::MemoryKeychain>());
    platform::Log::setSink([](const std::string&) {});
    AppModel model;
    int redraws = 0;
    QObject::connect(&model, &AppModel::recentChanged, [&] { ++redraws; });
    std::vector<tovik::Transfer> lists[] = {recent(), recent()};
    ++lists[1].back().downloadCount;
    Observed<std::vector<tovik::Transfer>> stored(lists[0]);
    int next = 1;
    for (auto _ : state) {
        if (stored.set(lists[next]))
            emit model.recentChanged();
        next = 1 - next;
    }
    benchmark::DoNotOptimize(redraws);
    platform::Log::setSink(nullptr);
}
BENCHMARK(BM_ChangedWriteNotifies_Recent);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
