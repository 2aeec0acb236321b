// Decoding replies through the reply decoder: a 500-item change page and a 10,000-folder list,
// in microseconds per reply and megabytes of JSON per second. Beside each: the decoder's parsing
// alone (its share of the decoding), and nlohmann::json's parse into its DOM, the yardstick of the
// decoder's speed.
#include "kit/client/TovikAPI.h"
#include "kit/model/ChangePage.h"
#include "kit/model/Folder.h"
#include "platform/json/JSONDocument.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

// "prefix" followed by the number (spelled out so that GCC 12 sees no overlapping copy).
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

// Builds a change page of `items` entries, where every fifth one (i % 5 == 0) is a folder and the
// rest are files. Each run of 20 items shares a parent, so items 0 to 19 sit under folder-0 and
// items 20 to 39 under folder-1.
std::string changePageReply(int items) {
    // "deleted" starts as an empty array so the key is present even when nothing is deleted.
    // "items" is created by its first push_back, which turns the missing key's null into an array.
    nlohmann::json page = {{"deleted", nlohmann::json::array()}, {"cursor", "c-123456"}, {"has_more", true}};
    for (int i = 0; i < items; ++i) {
        page["items"].push_back({{"kind", i % 5 ? "file" : "folder"},
                                 {"id", numbered("item-", i)},
                                 {"parent_id", numbered("folder-", i / 20)},
                                 {"name", numbered("Quarterly report ", i) + ".pdf"},
                                 {"size", 1048576 + i},
                                 {"mime_type", "application/pdf"},
                                 {"content_version", numbered("c", i)},
                                 {"metadata_version", numbered("m", i)},
                                 {"created_at", "2024-05-01T12:30:45.250Z"},
                                 {"modified_at", "2024-05-02T08:15:00Z"},
                                 {"trashed", false}});
        // Every tenth item also adds a deletion, so 500 items give 50 entries under "deleted".
        if (i % 10 == 0)
            page["deleted"].push_back({{"kind", "file"}, {"id", numbered("gone-", i)}});
    }
    // dump() with no indent writes compact JSON, so the byte counts below are of unpadded text.
    return page.dump();
}

// The folders form a tree ten wide: folder-0 has a null parent, and folder-i's parent is folder-(i
// / 10). For example, folder-25 sits under folder-2, and folders 1 to 9 sit under folder-0.
std::string folderListReply(int folders) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < folders; ++i)
        list.push_back({{"id", numbered("folder-", i)},
                        {"parent_id", i ? nlohmann::json(numbered("folder-", i / 10)) : nullptr},
                        {"name", numbered("Projects ", i)},
                        {"is_system", false},
                        {"created_at", "2024-05-01T12:30:45Z"},
                        {"collaborator_count", i % 4},
                        {"has_active_link", i % 3 == 0}});
    return list.dump();
}

template <class Reply>
void decodeReply(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::TovikAPI::decoder().decode<Reply>(bytes));
    // The total JSON length over all iterations gives the throughput column. For example, 1,000
    // iterations of a 300,000-byte reply report 300 MB processed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Each document is built and dropped with no Reply values made from it, so this measures the
// parser alone. Passing its address to DoNotOptimize keeps the construction from being removed.
void parseOnly(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        platform::JSONDocument document(bytes);
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Parses the same bytes into nlohmann's DOM, as the reference speed.
void parseWithNlohmann(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The function-local static builds the reply once, on first use and before any timed loop. The
// decode and both parse benchmarks then read identical bytes.
const std::string& changePage() {
    static const std::string bytes = changePageReply(500);
    return bytes;
}

const std::string& folderList() {
    static const std::string bytes = folderListReply(10000);
    return bytes;
}

void ChangePage500Items(benchmark::State& state) {
    decodeReply<tovik::ChangePage>(state, changePage());
}

void ChangePage500Items_ParseOnly(benchmark::State& state) {
    parseOnly(state, changePage());
}

void ChangePage500Items_NlohmannParse(benchmark::State& state) {
    parseWithNlohmann(state, changePage());
}

void FolderList10000(benchmark::State& state) {
    decodeReply<std::vector<tovik::Folder>>(state, folderList());
}

void FolderList10000_ParseOnly(benchmark::State& state) {
    parseOnly(state, folderList());
}

void FolderList10000_NlohmannParse(benchmark::State& state) {
    parseWithNlohmann(state, folderList());
}

} // namespace

BENCHMARK(ChangePage500Items)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangePage500Items_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangePage500Items_NlohmannParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderList10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderList10000_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderList10000_NlohmannParse)->Unit(benchmark::kMicrosecond);

// Supplies main, which reads the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
