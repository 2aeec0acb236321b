#pragma once

#include "kit/model/Folder.h"
#include "kit/model/FolderTree.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pandrel {

// The vault's folders as the settings' folder tree lists them: the tree, each folder's name, and
// each folder's children in the file manager's order, sorted once when the folders arrive.
class FolderOutline {
public:
    // One row of the list: a folder and how deep it sits (0 for the vault's top level).
    struct VisibleRow {
        std::string id;
        std::int64_t depth = 0;
        friend bool operator==(const VisibleRow&, const VisibleRow&) = default;
    };
    using Expanded = std::set<std::string, std::less<>>;

    // No folders.
    FolderOutline();
    // The folders of a listing and the tree they make; a name given twice keeps the first.
    FolderOutline(const std::vector<tovik::Folder>& folders, tovik::FolderTree tree);

    const tovik::FolderTree& tree() const { return tree_; }
    // The folder's name; empty when it has none.
    const std::string& name(const std::string& id) const;
    // Not the root, with at least one child.
    bool hasChildren(const std::string& id) const;
    // The vault has no folders at all.
    bool isEmpty() const;

    // A before b when a's name sorts before b's as the file manager orders names: numbers inside
    // names by their value, by the user's locale.
    static bool folderNameOrder(std::string_view a, std::string_view b);
    // The folder's children, sorted by folderNameOrder of their names; a folder without a name
    // comes first, and folders with equal names keep the tree's order.
    const std::vector<std::string>& sortedChildren(const std::string& id) const;

    // The rows below `of`, depth first, each folder followed by its rows when it is expanded.
    void appendVisibleRows(const std::string& of, std::int64_t depth, const Expanded& expanded,
                           std::vector<VisibleRow>& into) const;

private:
    tovik::FolderTree tree_;
    std::unordered_map<std::string, std::string> names_;
    std::unordered_map<std::string, std::vector<std::string>> sorted_;
};

} // namespace pandrel
