/*
 * Walks item rows up their parent links toward the root, stopping at missing or unplaced rows,
 * cycles and chains deeper than maxDepth, so a corrupt table cannot make a walk run forever.
 */
#include "fileproviderd/Ancestry.h"

#include "fileproviderd/ItemTable.h"

#include <unordered_map>
#include <unordered_set>

namespace platform::fileproviderd {

std::optional<std::vector<ItemRow>> ancestry(ItemTable& table, Inode inode) {
    std::vector<ItemRow> rows;
    std::unordered_set<Inode> seen;
    while (inode != rootInode) {
        auto row = table.row(inode);
        // A parent of 0 marks a row in no folder; `seen` catches a folder met twice; the size
        // check caps the chain at maxDepth rows.
        if (!row || row->parent == 0 || !seen.insert(inode).second || rows.size() == maxDepth)
            return std::nullopt;
        inode = row->parent;
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::string pathInVault(ItemTable& table, const ItemRow& row, const std::vector<ItemRow>& gone) {
    std::unordered_map<Inode, const ItemRow*> removed;
    for (const auto& r : gone)
        removed.emplace(r.inode, &r);
    std::string path = row.name;
    std::unordered_set<Inode> seen{row.inode};
    // The item itself is already in `seen`, so a folder pointing back at it ends the walk.
    // Example: report.txt under Docs under the root gives "Docs/report.txt".
    for (Inode inode = row.parent; inode != rootInode;) {
        std::optional<ItemRow> read;
        const ItemRow* folder = nullptr;
        // Removed rows are looked up first, as the table no longer has them.
        if (auto found = removed.find(inode); found != removed.end())
            folder = found->second;
        else if ((read = table.row(inode)))
            folder = &*read;
        if (!folder || folder->parent == 0 || !seen.insert(inode).second || seen.size() > maxDepth)
            return row.name;
        path = folder->name + "/" + path;
        inode = folder->parent;
    }
    return path;
}

} // namespace platform::fileproviderd
