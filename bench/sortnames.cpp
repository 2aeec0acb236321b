// Sibling folders in the file manager's order: sorting 10,000 names as the folder tree does on each
// redraw, and one comparison of two names alike up to a number.
#include "platform/text/StandardCompare.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Names shaped like a real vault's folders: words in several scripts, case and accents, numbers
// inside and at the end, and many that share a long prefix.
std::vector<std::string> folderNames(std::size_t count) {
    const std::array<const char*, 16> words = {
        "Invoices",     "invoices", "Photos",    "Résumé", "Äpfel",   "Projekt", "project", "Budget",
        "Fotos Sommer", "Verträge", "Документы", "写真",   "Client ", "Backup ", "Øvelser", "Year-end"};
    std::mt19937 random(42);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = words[random() % words.size()];
        switch (random() % 4) {
        case 0:
            name += " " + std::to_string(random() % 2000);
            break;
        case 1:
            name += " 2024-" + std::to_string(random() % 12 + 1) + " draft " + std::to_string(random() % 40);
            break;
        case 2:
            name = std::to_string(random() % 500) + " " + name;
            break;
        default:
            break;
        }
        names.push_back(std::move(name));
    }
    return names;
}

bool before(const std::string& a, const std::string& b) {
    return platform::text::standardCompare(a, b) < 0;
}

void BM_SortTenThousandNames(benchmark::State& state) {
    const auto names = folderNames(10'000);
    for (auto _ : state) {
        auto sorted = names;
        std::stable_sort(sorted.begin(), sorted.end(), before);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_SortTenThousandNames)->Unit(benchmark::kMillisecond);

// The same sort on four threads at once, each with a collator of its own.
BENCHMARK(BM_SortTenThousandNames)->Unit(benchmark::kMillisecond)->Threads(4)->UseRealTime();

void BM_CompareTwoNames(benchmark::State& state) {
    const std::string a = "Quarterly report 2024 part 9";
    const std::string b = "Quarterly report 2024 part 10";
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::text::standardCompare(a, b));
}
BENCHMARK(BM_CompareTwoNames);

} // namespace

BENCHMARK_MAIN();
