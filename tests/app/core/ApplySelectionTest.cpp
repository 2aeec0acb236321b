/*
 * Tests AppModel::newlyOnlineOnly and applySelection. newlyOnlineOnly compares two sync selections
 * over a folder tree and lists the topmost folders that have just stopped being kept.
 * applySelection stores a selection, raises the generation and acts on the File Provider domain.
 * The checked and unchecked helpers copy a selection and apply one toggle against the shared tree,
 * so each case can derive its after state from a before state.
 */
#include "kit/model/SyncPrefs.h"
#include "tests/app/core/ModelTest.h"

#include <QSignalSpy>

namespace pandrel {
namespace {

using tovik::FolderTree;
using tovik::SyncSelection;
using IDs = SyncSelection::IDs;

// root: A (A1, A2), B (B1)
const FolderTree tree({{"A", std::nullopt}, {"B", std::nullopt}, {"A1", "A"}, {"A2", "A"}, {"B1", "B"}});

// Takes the selection by value, so a shared before state stays unchanged when a case derives from
// it.
SyncSelection checked(SyncSelection s, const std::string& id) {
    s.check(id, tree);
    return s;
}
SyncSelection unchecked(SyncSelection s, const std::string& id) {
    s.uncheck(id, tree);
    return s;
}

TEST(NewlyOnlineOnly, ListsTheTopMostFoldersThatJustBecameOnlineOnly) {
    const SyncSelection everything{{"root"}, {}};
    const SyncSelection keptA{{"A"}, {}};
    const SyncSelection keptA1B1{{"A1", "B1"}, {}};
    struct Case {
        const char* what;
        SyncSelection before, after;
        IDs listed;
    } cases[] = {
        {"the root of a fully kept vault, alone", everything, unchecked(everything, "root"), {"root"}},
        {"one subfolder of a kept folder, not its parent", keptA, unchecked(keptA, "A1"), {"A1"}},
        {"a folder of a fully kept vault", everything, unchecked(everything, "B"), {"B"}},
        {"a folder kept in part, not its kept child", keptA1B1, unchecked(keptA1B1, "A"), {"A"}},
        {"nothing when a folder is checked", SyncSelection{}, checked({}, "B"), {}},
        {"nothing when nothing changes", keptA, keptA, {}},
        {"the root alone when nothing stays kept", keptA, SyncSelection{}, {"root"}},
        {"nothing for folders that were online only", keptA, checked(keptA, "B"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppModel::newlyOnlineOnly(c.before, c.after, tree), c.listed) << c.what;
}

TEST(NewlyOnlineOnly, WithoutFoldersTheRootIsTheOnlyCandidate) {
    const FolderTree empty(FolderTree::Parents{});
    // With an empty tree, the root is listed when it was in either of the selection's two lists.
    // An id that is absent from the tree yields nothing.
    EXPECT_EQ(AppModel::newlyOnlineOnly({{"root"}, {}}, {}, empty), IDs{"root"});
    EXPECT_EQ(AppModel::newlyOnlineOnly({{}, {"root"}}, {}, empty), IDs{"root"});
    EXPECT_EQ(AppModel::newlyOnlineOnly({{"gone"}, {}}, {}, empty), IDs{});
}

class ApplySelectionTest : public test::ModelTest {};

TEST_F(ApplySelectionTest, StoresRaisesTheGenerationSignalsAndEvicts) {
    tovik::SyncPrefs::save({{"root"}, {}});
    // Clears the dirty list left by the save, so the later takeDirty sees only the marks made by
    // the apply.
    tovik::SyncPrefs::takeDirty();
    auto& m = start();
    QSignalSpy generation(&m, &AppModel::syncGenerationChanged);

    auto next = unchecked({{"root"}, {}}, "A");
    m.applySelection(next, tree);
    EXPECT_EQ(tovik::SyncPrefs::selection(), next);
    EXPECT_EQ(tovik::SyncPrefs::takeDirty(), (std::vector<std::string>{"B", "root"}));
    EXPECT_EQ(m.syncGeneration(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return domains->evicted().size() == 1; }));
    // The manager is looked up, the working set is signalled, then only A is evicted, because A is
    // the one folder that has just become online only.
    EXPECT_EQ(domains->calls(),
              (std::vector<std::string>{"managerForDomain vault",
                                        "signalEnumeratorForContainerItemIdentifier fileprovider:working-set",
                                        "evictItemWithIdentifier A"}));

    // The same selection again still counts as a change, and the root is evicted as the root
    // container.
    m.applySelection(next, tree);
    // Emptying the selection evicts the root. With the repeated apply there are three applies,
    // three generations and three signals, but only two evictions, since the repeat makes no
    // folder newly online only.
    m.applySelection(SyncSelection{}, tree);
    EXPECT_EQ(m.syncGeneration(), 3);
    EXPECT_EQ(generation.count(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return domains->evicted().size() == 2; }));
    EXPECT_EQ(domains->evicted().back(), platform::FileProviderRootContainerItemIdentifier);
    EXPECT_EQ(domains->signalled().size(), 3u);
}

TEST_F(ApplySelectionTest, WithoutAManagerNothingIsSignalledNorEvicted) {
    domains->setGivesManager(false);
    tovik::SyncPrefs::save({{"root"}, {}});
    auto& m = start();
    m.applySelection(SyncSelection{}, tree);
    EXPECT_EQ(tovik::SyncPrefs::selection(), SyncSelection{});
    ASSERT_TRUE(test::waitUntil([&] { return !domains->calls().empty(); }));
    // Without a manager the chain stops after the lookup, though the selection is still stored.
    EXPECT_EQ(domains->calls(), std::vector<std::string>{"managerForDomain vault"});
}

} // namespace
} // namespace pandrel
