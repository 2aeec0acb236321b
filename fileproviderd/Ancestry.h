#pragma once

#include "fileproviderd/ItemRow.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::fileproviderd {

class ItemTable;

// The deepest an item of a mount can lie: a path of one-byte names, each with its slash, fills
// PATH_MAX at half as many folders. Nothing deeper can be named, and no walk goes further.
inline constexpr std::size_t maxDepth = PATH_MAX / 2;

// The rows from `inode` up to the root, the item first and the root left out: empty for the root.
// None when the chain never reaches the root: a row that is missing or in no folder yet, a folder
// met twice (a broken or hostile service made a folder its own parent, or two folders each
// other's), or more than maxDepth of them.
std::optional<std::vector<ItemRow>> ancestry(ItemTable& table, Inode inode);

// The item's path in the vault as the mount shows it ("Docs/report.txt"), for the log and the
// recovered files. The walk up goes through the rows `gone` (removed from the table already) before
// the table's. Its name alone when its folders never reach the top.
std::string pathInVault(ItemTable& table, const ItemRow& row, const std::vector<ItemRow>& gone = {});

} // namespace platform::fileproviderd
