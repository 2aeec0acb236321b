/*
 * Checks SyncSelection edits over a fixed folder tree. Kept ids cover their whole subtree, and
 * partial ids are read by keepsFilesIn. Checking a folder whose siblings are all kept collapses
 * them into the parent, repeating upward to root. Unchecking inside a kept folder replaces it with
 * the remaining children as kept and the folders on the path as partial. state and states report
 * checked, mixed or unchecked for each folder.
 */
#include "kit/model/SyncSelection.h"

#include "kit/model/FolderTree.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

// root ── A ── B ── x
//     │    │    └── y
//     │    └── C
//     └── D ── E
const FolderTree& tree() {
    // Each id maps to its parent, with nullopt marking a top-level folder under root. The tree is
    // built once and shared by every test.
    static const FolderTree t({{"A", std::nullopt},
                               {"B", "A"},
                               {"x", "B"},
                               {"y", "B"},
                               {"C", "A"},
                               {"D", std::nullopt},
                               {"E", "D"}});
    return t;
}

enum class Op { check, uncheck };

struct EditCase {
    const char* name;
    SyncSelection before;
    Op op;
    std::string id;
    SyncSelection after;
};

TEST(SyncSelectionTest, CheckAndUncheck) {
    // Checking a folder drops everything stored beneath it, root included. Unchecking root clears
    // both sets, even the stale id gone that is not in the tree. An unknown folder leaves the
    // selection unchanged.
    const std::vector<EditCase> cases = {
        {"check collapses into the parent", {{"y"}, {}}, Op::check, "x", {{"B"}, {}}},
        {"collapse repeats upward", {{"y", "C"}, {"B"}}, Op::check, "x", {{"A"}, {}}},
        {"last top-level folder leaves root", {{"y", "C", "D"}, {}}, Op::check, "x", {{"root"}, {}}},
        {"below a kept folder", {{"A"}, {}}, Op::check, "x", {{"A", "x"}, {}}},
        {"check drops what lies below", {{"x"}, {"A", "B"}}, Op::check, "A", {{"A"}, {}}},
        {"check root", {{"A", "x"}, {"B", "root"}}, Op::check, "root", {{"root"}, {}}},
        {"uncheck splits the kept ancestor", {{"A"}, {}}, Op::uncheck, "x", {{"C", "y"}, {"A", "B"}}},
        {"uncheck below a kept root", {{"root"}, {}}, Op::uncheck, "A", {{"D"}, {"root"}}},
        {"uncheck where nothing covers", {{"x", "D"}, {"B"}}, Op::uncheck, "B", {{"D"}, {}}},
        {"uncheck the only child", {{"D"}, {}}, Op::uncheck, "E", {{}, {"D"}}},
        {"uncheck root empties both", {{"A", "gone"}, {"B", "root"}}, Op::uncheck, "root", {}},
        {"unknown folder", {{"A"}, {}}, Op::uncheck, "zz", {{"A"}, {}}},
    };
    for (const auto& c : cases) {
        SyncSelection s = c.before;
        if (c.op == Op::check)
            s.check(c.id, tree());
        else
            s.uncheck(c.id, tree());
        EXPECT_EQ(s.kept, c.after.kept) << c.name;
        EXPECT_EQ(s.partial, c.after.partial) << c.name;
    }
}

// An empty tree gives root no children to collapse or split, so root is kept alone and unchecking
// it leaves nothing.
TEST(SyncSelectionTest, RootAloneOverAnEmptyTree) {
    FolderTree empty({});
    SyncSelection s;
    s.check("root", empty);
    EXPECT_EQ(s, (SyncSelection{{"root"}, {}}));
    s.uncheck("root", empty);
    EXPECT_EQ(s, SyncSelection{});
}

struct StateCase {
    SyncSelection selection;
    std::string id;
    CheckState state;
};

TEST(SyncSelectionTest, State) {
    using enum CheckState;
    // A kept ancestor makes a folder checked. A folder with some kept descendants is mixed, and so
    // is a partial folder. A partial descendant alone does not make an ancestor mixed, as B with
    // partial x shows.
    const std::vector<StateCase> cases = {
        {{{"B"}, {}}, "B", checked},   {{{"B"}, {}}, "x", checked},   {{{"B"}, {}}, "A", mixed},
        {{{"B"}, {}}, "root", mixed},  {{{"B"}, {}}, "C", unchecked}, {{{"root"}, {}}, "E", checked},
        {{{}, {"D"}}, "D", mixed},     {{{}, {"D"}}, "E", unchecked}, {{{}, {"D"}}, "root", unchecked},
        {{{}, {"x"}}, "B", unchecked}, {{{"x"}, {"B"}}, "B", mixed},  {{}, "unknown", unchecked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.selection.state(c.id, tree()), c.state) << c.id;
}

// The whole-tree answer must agree with asking folder by folder, for every selection the edits reach.
TEST(SyncSelectionTest, StatesOfTheWholeTreeAgreeWithEachFolder) {
    const std::vector<std::string> ids = {"root", "A", "B", "x", "y", "C", "D", "E"};
    // The fixed selections include a stale id and partial-only shapes. The loop adds the result of
    // each edit on each folder, starting from kept A.
    std::vector<SyncSelection> selections = {{}, {{"root"}, {}}, {{"x"}, {"B"}}, {{}, {"x"}}, {{"gone"}, {}}};
    for (const auto& id : ids) {
        for (auto op : {&SyncSelection::check, &SyncSelection::uncheck}) {
            SyncSelection s{{"A"}, {}};
            (s.*op)(id, tree());
            selections.push_back(s);
        }
    }
    for (const auto& s : selections) {
        auto states = s.states(tree());
        // states must hold exactly the eight tree ids, root included.
        EXPECT_EQ(states.size(), ids.size());
        for (const auto& id : ids)
            EXPECT_EQ(states.at(id), s.state(id, tree())) << id;
    }
}

TEST(SyncSelectionTest, KeepsFolderAndFilesReadOneSetEach) {
    SyncSelection s{{"A"}, {"root"}};
    EXPECT_TRUE(s.keepsFolder("A"));
    EXPECT_FALSE(s.keepsFolder("B")); // ancestors are not consulted
    EXPECT_TRUE(s.keepsFilesIn("root"));
    EXPECT_FALSE(s.keepsFilesIn("A"));
}

} // namespace
} // namespace tovik
