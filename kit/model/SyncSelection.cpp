/*
 * Computes check states from the kept and partial folder sets, and edits those sets when a folder
 * is checked or unchecked. state walks the tree for one folder, while rowStates makes one forward
 * and one backward pass over the breadth-first rows, and states keys those results by id. check
 * and uncheck first forget everything below the folder, then check merges complete sibling sets
 * upward and uncheck splits a kept ancestor into its other children.
 */
#include "kit/model/SyncSelection.h"

#include "kit/model/FolderTree.h"
#include "kit/model/SyncPrefs.h"

#include <algorithm>
#include <unordered_set>

namespace tovik {
namespace {

// Removes every folder below `id` from both sets. Below the root that is every folder, including
// ids the tree no longer holds.
void forgetBelow(SyncSelection& s, const std::string& id, const FolderTree& tree) {
    if (id == SyncPrefs::rootID) {
        s.kept.clear();
        s.partial.clear();
        return;
    }
    // The callback returns false so the walk never stops early and reaches every descendant.
    tree.anyDescendant(id, [&s](const std::string& d) {
        s.kept.erase(d);
        s.partial.erase(d);
        return false;
    });
}

} // namespace

CheckState SyncSelection::state(const std::string& of, const FolderTree& tree) const {
    auto isKept = [this](const std::string& id) { return kept.contains(id); };
    if (isKept(of) || tree.anyAncestor(of, isKept))
        return CheckState::checked;
    if (partial.contains(of))
        return CheckState::mixed;
    // With nothing kept no descendant can be kept, so the subtree walk is skipped.
    if (!kept.empty() && tree.anyDescendant(of, isKept))
        return CheckState::mixed;
    return CheckState::unchecked;
}

std::vector<CheckState> SyncSelection::rowStates(const FolderTree& tree) const {
    const auto& rows = tree.breadthFirst();
    // Hashed views of the two sets: each row asks both.
    const std::unordered_set<std::string_view> keptIDs(kept.begin(), kept.end());
    const std::unordered_set<std::string_view> partialIDs(partial.begin(), partial.end());
    std::vector<char> isKept(rows.size()), covered(rows.size()), keptBelow(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        isKept[i] = !keptIDs.empty() && keptIDs.contains(rows[i].id);
        // Breadth-first order puts each parent before its children, so a parent's covered is final
        // when a child reads it; row 0 has no parent to inherit from.
        covered[i] = isKept[i] || (i > 0 && covered[rows[i].parent]);
    }
    // Walking backwards reaches children before parents, so keptBelow climbs level by level: rows
    // root, A under root, B under A, with B kept, set keptBelow of A and then of root, and both
    // show mixed.
    for (std::size_t i = rows.size() - 1; i > 0; --i)
        if (isKept[i] || keptBelow[i])
            keptBelow[rows[i].parent] = true;
    std::vector<CheckState> out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool mixed = keptBelow[i] || (!partialIDs.empty() && partialIDs.contains(rows[i].id));
        // Covered wins over mixed, the same order of checks as state.
        out[i] = covered[i] ? CheckState::checked : mixed ? CheckState::mixed : CheckState::unchecked;
    }
    return out;
}

std::unordered_map<std::string_view, CheckState> SyncSelection::states(const FolderTree& tree) const {
    const auto& rows = tree.breadthFirst();
    auto byRow = rowStates(tree);
    std::unordered_map<std::string_view, CheckState> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.emplace(rows[i].id, byRow[i]);
    return out;
}

void SyncSelection::check(const std::string& id, const FolderTree& tree) {
    forgetBelow(*this, id, tree);
    partial.erase(id);
    kept.insert(id);
    // Each round climbs one level: when every child of the parent is kept, the children give way
    // to the parent and the climb goes on from it. With parent P over A and B, B kept, checking A
    // erases both and keeps P.
    for (auto up = tree.parent().find(id); up != tree.parent().end(); up = tree.parent().find(up->second)) {
        const std::string& p = up->second;
        auto siblings = tree.children().find(p);
        // A parent with no listed children ends the climb.
        if (siblings == tree.children().end() || siblings->second.empty())
            return;
        const auto& list = siblings->second;
        if (!std::all_of(list.begin(), list.end(), [this](const std::string& s) { return kept.contains(s); }))
            return;
        for (const auto& s : list)
            kept.erase(s);
        partial.erase(p);
        kept.insert(p);
    }
}

void SyncSelection::uncheck(const std::string& id, const FolderTree& tree) {
    forgetBelow(*this, id, tree);
    kept.erase(id);
    partial.erase(id);
    std::vector<std::string> path{id};
    // The walk stops at the first kept ancestor, so path runs from id up to it, or to the topmost
    // ancestor when none is kept.
    tree.anyAncestor(id, [&](const std::string& a) {
        path.push_back(a);
        return kept.contains(a);
    });
    // No ancestor covered id, so erasing id itself was enough; path has at least two entries past
    // here, as id was just erased.
    if (!kept.contains(path.back()))
        return;
    kept.erase(path.back());
    // From the kept ancestor down to id's parent, each folder turns partial and its other children
    // turn kept. With root kept and path C, B, root: root and B become partial, root's children
    // except B and B's children except C become kept.
    for (std::size_t j = path.size() - 1; j >= 1; --j) {
        partial.insert(path[j]);
        if (auto children = tree.children().find(path[j]); children != tree.children().end())
            for (const auto& c : children->second)
                if (c != path[j - 1])
                    kept.insert(c);
    }
}

} // namespace tovik
