/*
 * Tests how FolderOutline orders and expands folder rows, built from plain folder records whose
 * parent links also make its FolderTree. Siblings follow the locale's natural order of names. Rows
 * of expanded folders come depth first, each with its depth. Lookups of children, names and
 * emptiness are checked on edge cases such as a repeated id or a missing one.
 */
#include "app/windows/FolderOutline.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

using Row = FolderOutline::VisibleRow;

// A folder with only its id, name and optional parent set; a folder with no parent is listed
// directly under "root".
tovik::Folder folder(const std::string& id, const std::string& name, std::optional<std::string> parent = {}) {
    tovik::Folder f;
    f.id = id;
    f.name = name;
    f.parentId = std::move(parent);
    return f;
}

// The tree's parents are taken from the same list in the same order, so ties between equal names
// follow the order of this list.
FolderOutline outline(const std::vector<tovik::Folder>& folders) {
    tovik::FolderTree::Parents parents;
    for (const auto& f : folders)
        parents.emplace_back(f.id, f.parentId);
    return FolderOutline(folders, tovik::FolderTree(parents));
}

std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

TEST(FolderOutlineTest, SiblingsComeInTheFileManagersOrder) {
    // Name collation depends on the locale, so the test pins it for its own scope.
    test::ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    // Named as a vault's folders are: numbers by value, case and accents only to break ties,
    // identical names in the tree's order, a folder without a name first.
    auto o = outline({folder("f10", "Folder 10"), folder("f2", "Folder 2"), folder("beta", "beta"),
                      folder("alpha2", "Älpha"), folder("alpha", "Alpha"), folder("same1", "Same"),
                      folder("same2", "Same"), folder("noname", ""), folder("f9", "Folder 9")});
    std::vector<Row> rows;
    // Starting at "root" at depth 0 with nothing expanded lists only the top level.
    o.appendVisibleRows("root", 0, {}, rows);
    // Numbers compare by value, so "Folder 9" comes before "Folder 10" rather than after it, as a
    // character-by-character comparison would put it.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"noname", "alpha", "alpha2", "beta", "f2", "f9", "f10",
                                                   "same1", "same2"}));
}

TEST(FolderOutlineTest, ExpandedFoldersListTheirRowsDepthFirst) {
    auto o = outline({folder("a", "A"), folder("b", "B"), folder("a1", "A1", "a"), folder("a2", "A2", "a"),
                      folder("a1x", "X", "a1"), folder("b1", "B1", "b")});
    // Lists the rows for one set of expanded ids, each row an id with its depth.
    auto visible = [&](const FolderOutline::Expanded& expanded) {
        std::vector<Row> rows;
        o.appendVisibleRows("root", 0, expanded, rows);
        return rows;
    };
    EXPECT_EQ(visible({}), (std::vector<Row>{{"a", 0}, {"b", 0}}));
    // With a and a1 expanded, a1's child X comes at depth 2 before a's next child a2, and b
    // follows at depth 0.
    EXPECT_EQ(visible({"a", "a1"}), (std::vector<Row>{{"a", 0}, {"a1", 1}, {"a1x", 2}, {"a2", 1}, {"b", 0}}));
    // Below a collapsed folder nothing shows, though its sub-folder is still marked expanded.
    EXPECT_EQ(visible({"a1", "b"}), (std::vector<Row>{{"a", 0}, {"b", 0}, {"b1", 1}}));

    EXPECT_TRUE(o.hasChildren("a"));
    EXPECT_FALSE(o.hasChildren("a2"));
    EXPECT_FALSE(o.hasChildren("root")); // the root row has no arrow
    EXPECT_FALSE(o.isEmpty());
    EXPECT_TRUE(FolderOutline().isEmpty());
    // An unknown id gives an empty name rather than throwing.
    EXPECT_EQ(o.name("missing"), "");
}

TEST(FolderOutlineTest, ANameGivenTwiceKeepsTheFirst) {
    // Two records with one id: the first record's name is the one kept.
    auto o = outline({folder("a", "First"), folder("a", "Second")});
    EXPECT_EQ(o.name("a"), "First");
}

} // namespace
} // namespace pandrel
