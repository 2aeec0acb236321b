// The settings' folder tree over a vault of 10,000 folders, every one expanded: building the visible
// rows and drawing the first screen of the list (the goal: under 100 ms), scrolling a screen on,
// and, for scale, sorting the siblings when the folders arrive (done on a worker thread).
#include "app/windows/FolderList.h"
#include "app/windows/FolderOutline.h"
#include "app/windows/ImageView.h"
#include "kit/model/SyncPrefs.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

namespace {

using pandrel::FolderListModel;
using pandrel::FolderListView;
using pandrel::FolderOutline;

constexpr int folderCount = 10'000;
constexpr int fanout = 10; // ten folders in each, four levels deep

// Folders named as people name them: words, dates and numbers, in no order.
std::vector<tovik::Folder> folders() {
    const char* words[] = {"Invoices", "Photos",  "Projects", "Résumé", "Contracts", "Drafts",
                           "Archive",  "Clients", "Reports",  "Budget", "Travel",    "Scans"};
    std::mt19937 random(7);
    std::vector<tovik::Folder> out;
    out.reserve(folderCount);
    for (int i = 0; i < folderCount; ++i) {
        tovik::Folder f;
        f.id = "f" + std::to_string(i);
        f.name = std::string(words[random() % std::size(words)]) + " " + std::to_string(random() % 3000);
        if (i >= fanout)
            f.parentId = "f" + std::to_string(i / fanout - 1);
        out.push_back(std::move(f));
    }
    return out;
}

std::shared_ptr<const FolderOutline> outline(const std::vector<tovik::Folder>& list) {
    tovik::FolderTree::Parents parents;
    parents.reserve(list.size());
    for (const auto& f : list)
        parents.emplace_back(f.id, f.parentId);
    return std::make_shared<FolderOutline>(list, tovik::FolderTree(parents));
}

FolderOutline::Expanded everythingExpanded(const std::vector<tovik::Folder>& list) {
    FolderOutline::Expanded expanded;
    for (const auto& f : list)
        expanded.insert(f.id);
    return expanded;
}

// Some kept, some partly: every kind of check box on screen.
tovik::SyncSelection selection() {
    return {{"f3", "f42", "f420"}, {"root", "f0"}};
}

// The list as the Sync tab shows it: 470 by 300.
struct Screen {
    FolderListModel model;
    FolderListView view;
    QImage image{470, 300, QImage::Format_ARGB32_Premultiplied};

    Screen() {
        view.setModel(&model);
        view.setFixedSize(image.size());
        view.show();
    }
    // Lays out the rows and draws what is on screen.
    void draw() {
        view.doItemsLayout();
        view.render(&image);
    }
};

void BM_VisibleRowsAndFirstScreen(benchmark::State& state) {
    const auto list = folders();
    const auto tree = outline(list);
    const auto expanded = everythingExpanded(list);
    const auto kept = selection();
    Screen screen;
    for (auto _ : state) {
        auto states = std::make_shared<FolderListModel::States>(kept.states(tree->tree()));
        screen.model.reset(tree, expanded, states);
        screen.draw();
    }
    if (screen.model.rowCount() != folderCount)
        state.SkipWithError("not every folder is listed");
    state.counters["rows"] = screen.model.rowCount();
}
BENCHMARK(BM_VisibleRowsAndFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollAScreenOn(benchmark::State& state) {
    const auto list = folders();
    const auto tree = outline(list);
    const auto expanded = everythingExpanded(list);
    Screen screen;
    screen.model.reset(tree, expanded,
                       std::make_shared<FolderListModel::States>(selection().states(tree->tree())));
    screen.draw();
    QScrollBar* bar = screen.view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + 300 > bar->maximum() ? 0 : bar->value() + 300);
        screen.view.render(&screen.image);
    }
}
BENCHMARK(BM_ScrollAScreenOn)->Unit(benchmark::kMillisecond);

// For scale: sorting every folder's children when the reply arrives, off the main thread.
void BM_SortSiblingsOnArrival(benchmark::State& state) {
    const auto list = folders();
    for (auto _ : state)
        benchmark::DoNotOptimize(outline(list));
}
BENCHMARK(BM_SortSiblingsOnArrival)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    pandrel::initResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
