#pragma once

#include "kit/model/CheckState.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovik {

class FolderTree;

// Which vault folders are kept on this computer. "root" stands for the vault root: kept, it keeps
// the whole vault; partial, the files that lie directly in it.
struct SyncSelection {
    // Ordered by byte, which for UTF-8 is the order of code points.
    using IDs = std::set<std::string, std::less<>>;

    IDs kept;    // folders kept whole: their files and every folder below
    IDs partial; // folders whose own files are kept while only some of their subfolders are

    // checked when the folder or an ancestor is kept; mixed when it is partial or a folder below
    // it is kept; unchecked otherwise.
    CheckState state(const std::string& of, const FolderTree& tree) const;
    // `state` of "root" and of every folder of the tree, in one pass over the tree: for drawing
    // many rows, where asking each folder would walk its whole subtree again. The keys view the
    // tree's own ids: use the result only while the tree lives.
    std::unordered_map<std::string_view, CheckState> states(const FolderTree& tree) const;
    // The same states by position in tree.breadthFirst(), without a map to build: for passes over
    // the whole tree.
    std::vector<CheckState> rowStates(const FolderTree& tree) const;
    // Keeps the folder whole, and a folder whose children are then all kept in their place, on up.
    void check(const std::string& id, const FolderTree& tree);
    // Stops keeping the folder and everything below it; what a kept ancestor covered besides stays
    // kept, the folders on the way down becoming partial.
    void uncheck(const std::string& id, const FolderTree& tree);

    bool keepsFolder(const std::string& id) const { return kept.contains(id); }
    bool keepsFilesIn(const std::string& id) const { return partial.contains(id); }

    friend bool operator==(const SyncSelection&, const SyncSelection&) = default;
};

} // namespace tovik
