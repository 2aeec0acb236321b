#include "fileproviderd/Ancestry.h"

#include "fileproviderd/ItemTable.h"

#include <unordered_set>

namespace platform::fileproviderd {

std::optional<std::vector<ItemRow>> ancestry(ItemTable& table, Inode inode) {
    std::vector<ItemRow> rows;
    std::unordered_set<Inode> seen;
    while (inode != rootInode) {
        auto row = table.row(inode);
        if (!row || row->parent == 0 || !seen.insert(inode).second || rows.size() == maxDepth)
            return std::nullopt;
        inode = row->parent;
        rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace platform::fileproviderd
