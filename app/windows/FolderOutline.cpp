/*
 * Builds, once per folder listing, a map from id to name and each parent's children sorted by
 * name, then answers lookups and produces the visible rows from them. Missing names and unknown
 * parents resolve to shared empty values, so lookups return references and never insert.
 */
#include "app/windows/FolderOutline.h"

#include "kit/model/SyncPrefs.h"
#include "platform/text/StandardCompare.h"

#include <algorithm>

namespace pandrel {
namespace {

// Returned by reference for missing entries, so they live for the whole program.
const std::string noName;
const std::vector<std::string> noChildren;

} // namespace

FolderOutline::FolderOutline() : tree_(tovik::FolderTree::Parents{}) {}

FolderOutline::FolderOutline(const std::vector<tovik::Folder>& folders, tovik::FolderTree tree)
    : tree_(std::move(tree)) {
    names_.reserve(folders.size());
    for (const auto& folder : folders)
        names_.emplace(folder.id, folder.name);
    sorted_.reserve(tree_.children().size());
    for (const auto& [parent, children] : tree_.children()) {
        // Sorted by index into the list, so that each name is looked up once.
        std::vector<const std::string*> byName;
        byName.reserve(children.size());
        for (const auto& child : children)
            byName.push_back(&name(child));
        std::vector<std::size_t> order(children.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // stable_sort keeps children with equal names in the tree's order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return folderNameOrder(*byName[a], *byName[b]);
        });
        auto& sorted = sorted_[parent];
        sorted.reserve(children.size());
        for (std::size_t i : order)
            sorted.push_back(children[i]);
    }
}

const std::string& FolderOutline::name(const std::string& id) const {
    auto found = names_.find(id);
    return found == names_.end() ? noName : found->second;
}

bool FolderOutline::hasChildren(const std::string& id) const {
    // The root never reports children, even though its sorted children are the top level.
    return id != tovik::SyncPrefs::rootID && !sortedChildren(id).empty();
}

bool FolderOutline::isEmpty() const {
    return sortedChildren(std::string(tovik::SyncPrefs::rootID)).empty();
}

bool FolderOutline::folderNameOrder(std::string_view a, std::string_view b) {
    return platform::text::standardCompare(a, b) < 0;
}

const std::vector<std::string>& FolderOutline::sortedChildren(const std::string& id) const {
    auto found = sorted_.find(id);
    return found == sorted_.end() ? noChildren : found->second;
}

void FolderOutline::appendVisibleRows(const std::string& of, std::int64_t depth, const Expanded& expanded,
                                      std::vector<VisibleRow>& into) const {
    // One recursive call per expanded folder. Example: the root has children A and B, and A is
    // expanded with child C; called for the root at depth 0, this gives A at 0, C at 1, then B at
    // 0.
    for (const auto& child : sortedChildren(of)) {
        into.push_back({child, depth});
        if (expanded.contains(child))
            appendVisibleRows(child, depth + 1, expanded, into);
    }
}

} // namespace pandrel
