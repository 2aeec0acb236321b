/*
 * Checks SyncPrefs, which stores a SyncSelection in the shared AppConfig under sync.keep and
 * sync.partial and keeps a sync.dirty list of changed ids. save writes both sets sorted by code
 * point and returns the ids that left. takeDirty returns the dirty list and removes its key.
 * Values of the wrong JSON shape read as empty.
 */
#include "kit/model/SyncPrefs.h"

#include "kit/model/AppConfig.h"
#include "kit/model/FolderTree.h"
#include "tests/support/TestHome.h"

#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using Strings = std::vector<std::string>;
using SyncPrefsTest = pandrel::test::FreshHome;

std::optional<Strings> stored(std::string_view key) {
    return AppConfig::shared()->stringArrayForKey(key);
}

TEST_F(SyncPrefsTest, SavesBothSetsSortedByCodePoint) {
    SyncSelection s{{"é", "b", "B", "a"}, {"root"}};
    EXPECT_EQ(SyncPrefs::save(s), SyncSelection::IDs{});
    // Code-point order puts B before a and the two-byte é last.
    EXPECT_EQ(stored("sync.keep"), (Strings{"B", "a", "b", "é"}));
    EXPECT_EQ(stored("sync.partial"), Strings{"root"});
    // On a first save every id in either set counts as changed.
    EXPECT_EQ(stored("sync.dirty"), (Strings{"B", "a", "b", "root", "é"}));
    EXPECT_EQ(SyncPrefs::selection(), s);
    EXPECT_TRUE(SyncPrefs::isPartial("root"));
    EXPECT_FALSE(SyncPrefs::isPartial("a"));
}

TEST_F(SyncPrefsTest, SaveReturnsWhatLeftAndRecordsEveryChange) {
    SyncPrefs::save({{"A", "B"}, {}});
    EXPECT_EQ(SyncPrefs::takeDirty(), (Strings{"A", "B"}));

    // Going from kept A,B to kept B,C with A partial: A left the kept set and is returned. A and C
    // are recorded as dirty, while B, kept both times, is not.
    EXPECT_EQ(SyncPrefs::save({{"B", "C"}, {"A"}}), SyncSelection::IDs{"A"});
    EXPECT_EQ(stored("sync.dirty"), (Strings{"A", "C"}));

    // Unchanged: nothing left, and the dirty list stays as it was but is written.
    EXPECT_EQ(SyncPrefs::save({{"B", "C"}, {"A"}}), SyncSelection::IDs{});
    EXPECT_EQ(stored("sync.dirty"), (Strings{"A", "C"}));
    SyncPrefs::takeDirty();
    SyncPrefs::save({{"B", "C"}, {"A"}});
    EXPECT_EQ(stored("sync.dirty"), Strings{});
}

TEST_F(SyncPrefsTest, TakeDirtyDrainsTheList) {
    SyncPrefs::save({{"b", "a"}, {}});
    EXPECT_EQ(SyncPrefs::takeDirty(), (Strings{"a", "b"}));
    EXPECT_EQ(SyncPrefs::takeDirty(), Strings{});
    EXPECT_EQ(AppConfig::shared()->objectForKey("sync.dirty"), std::nullopt);
}

TEST_F(SyncPrefsTest, IsKeptTestsTheIdItself) {
    FolderTree tree({{"A", std::nullopt}, {"B", std::nullopt}});
    SyncSelection s{{"A", "B"}, {}};
    SyncPrefs::save(s);
    EXPECT_TRUE(SyncPrefs::isKept("A"));
    EXPECT_FALSE(SyncPrefs::isKept("root")); // every top-level folder kept is not the root kept
    s.check("B", tree);
    SyncPrefs::save(s);
    // Checking B leaves both top-level folders kept, so the selection collapses to root and A is
    // no longer stored by itself.
    EXPECT_TRUE(SyncPrefs::isKept("root"));
    EXPECT_FALSE(SyncPrefs::isKept("A"));
}

TEST_F(SyncPrefsTest, ValuesOfAnotherShapeReadAsEmpty) {
    auto suite = AppConfig::shared();
    // A bare string, a mixed array and an object are all the wrong shape. Reading them gives empty
    // results, and takeDirty still removes the dirty key.
    suite->setObject("A", "sync.keep");
    suite->setObject(nlohmann::json::array({"A", 1}), "sync.partial");
    suite->setObject(nlohmann::json::object(), "sync.dirty");
    EXPECT_EQ(SyncPrefs::selection(), SyncSelection{});
    EXPECT_FALSE(SyncPrefs::isKept("A"));
    EXPECT_EQ(SyncPrefs::takeDirty(), Strings{});
    EXPECT_EQ(suite->objectForKey("sync.dirty"), std::nullopt);
}

TEST_F(SyncPrefsTest, ClearRemovesAllThreeKeys) {
    SyncPrefs::save({{"A"}, {"B"}});
    SyncPrefs::clear();
    for (auto key : {"sync.keep", "sync.partial", "sync.dirty"})
        EXPECT_EQ(AppConfig::shared()->objectForKey(key), std::nullopt) << key;
    EXPECT_EQ(SyncPrefs::selection(), SyncSelection{});
}

} // namespace
} // namespace tovik
