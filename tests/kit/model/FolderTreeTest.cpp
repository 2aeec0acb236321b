/*
 * Tests FolderTree, built from (id, parent) pairs, in which folders with no parent, an unknown
 * parent or a parent cycle hang under the synthetic "root". parent() and children() expose the
 * links, ancestors walks up nearest first, and descendants walks down. It also checks
 * SyncSelection over a tree with cycles, and that a very long cycle is handled without exhausting
 * the stack.
 */
#include "kit/model/FolderTree.h"

#include "kit/model/SyncSelection.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

using Strings = std::vector<std::string>;

TEST(FolderTreeTest, FoldersWithoutAKnownParentHangUnderRoot) {
    // "b" is given twice, and "root" is given as an ordinary id with parent "a" yet gets no parent
    // entry. "gone" names no known folder, so "c" hangs under root.
    FolderTree tree({{"a", std::nullopt}, {"b", "a"}, {"c", "gone"}, {"d", "a"}, {"b", "c"}, {"root", "a"}});
    EXPECT_EQ(tree.parent().at("a"), "root");
    EXPECT_EQ(tree.parent().at("c"), "root");
    EXPECT_EQ(tree.parent().at("b"), "a"); // the first parent given counts
    EXPECT_FALSE(tree.parent().contains("root"));
    EXPECT_EQ(tree.children().at("root"), (Strings{"a", "c"}));
    EXPECT_EQ(tree.children().at("a"), (Strings{"b", "d"})); // input order, unsorted
}

TEST(FolderTreeTest, WalksUpNearestFirstAndDownLastChildFirst) {
    FolderTree tree({{"a", std::nullopt}, {"b", "a"}, {"c", "a"}, {"d", "b"}, {"e", "b"}});
    EXPECT_EQ(tree.ancestors("d"), (Strings{"b", "a", "root"}));
    EXPECT_EQ(tree.ancestors("root"), Strings{});
    EXPECT_EQ(tree.ancestors("unknown"), Strings{});
    // The walk pops the last child first: a's children b and c give c, then b, then b's children e
    // and d in reverse.
    EXPECT_EQ(tree.descendants("a"), (Strings{"c", "b", "e", "d"}));
    EXPECT_EQ(tree.descendants("root"), (Strings{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(tree.descendants("d"), Strings{});
}

// The service should never send a folder that is its own ancestor; when it does, the folders on
// the cycle hang under root, folders leading into it keep their parent, and every walk ends.
TEST(FolderTreeTest, FoldersOnACycleHangUnderRoot) {
    // "a" and "b" point at each other and "s" is its own parent, while "t" leads into the cycle
    // through "a".
    FolderTree tree({{"a", "b"}, {"b", "a"}, {"s", "s"}, {"t", "a"}, {"u", std::nullopt}});
    EXPECT_EQ(tree.parent().at("a"), "root");
    EXPECT_EQ(tree.parent().at("b"), "root");
    EXPECT_EQ(tree.parent().at("s"), "root");
    EXPECT_EQ(tree.parent().at("t"), "a");
    EXPECT_EQ(tree.children().at("root"), (Strings{"a", "b", "s", "u"}));
    EXPECT_EQ(tree.ancestors("t"), (Strings{"a", "root"}));
    EXPECT_EQ(tree.descendants("a"), Strings{"t"});
    EXPECT_EQ(tree.descendants("s"), Strings{});

    SyncSelection selection;
    for (const char* id : {"a", "b", "s", "u"})
        selection.check(id, tree);
    EXPECT_EQ(selection, (SyncSelection{{"root"}, {}}));
    // Unchecking "t" expands root into its other children, and "a" then reads as mixed.
    selection.uncheck("t", tree);
    EXPECT_EQ(selection, (SyncSelection{{"b", "s", "u"}, {"a", "root"}}));
    EXPECT_EQ(selection.state("a", tree), CheckState::mixed);
    EXPECT_EQ(selection.state("s", tree), CheckState::checked);
}

TEST(FolderTreeTest, ALongCycleDoesNotExhaustTheStack) {
    FolderTree::Parents parents;
    const int n = 200000;
    // Each id's parent is the next id, wrapping at n, so all 200000 form one cycle; every folder
    // hangs under root, and ancestors of any of them is just root.
    for (int i = 0; i < n; ++i)
        parents.emplace_back(std::to_string(i), std::to_string((i + 1) % n));
    FolderTree tree(parents);
    EXPECT_EQ(tree.children().at("root").size(), static_cast<std::size_t>(n));
    EXPECT_EQ(tree.ancestors("7"), Strings{"root"});
}

} // namespace
} // namespace tovik
