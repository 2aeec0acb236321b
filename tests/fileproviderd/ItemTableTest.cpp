/*
 * Tests the item table that gives each provider item a lasting inode number, and the ItemNames
 * helpers it uses to name items inside a folder. Each fixture test opens the table on a file of
 * its own, applies batches of ItemFields built by item(), and reads rows back by identifier, by
 * inode or by folder and name. The table tests cover what apply reports as changed, folders
 * arriving after their items, name clashes, passes bracketed by beginPass and finishPass, kept
 * files, creates under way, older table files and reopening. The ItemNames tests cover temporary
 * and excluded names, safe names and numbered names, including length cuts that keep the extension
 * and whole UTF-8 characters.
 */
#include "fileproviderd/ItemTable.h"

#include "fileproviderd/ItemNames.h"
#include "fileproviderd/SQLite.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/text/UTF8.h"
#include "tests/support/TestHome.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pandrel::test {
namespace {

using platform::FileProviderRootContainerItemIdentifier;
using platform::fileproviderd::Inode;
using platform::fileproviderd::ItemFields;
using platform::fileproviderd::ItemNames;
using platform::fileproviderd::ItemRow;
using platform::fileproviderd::ItemTable;
using platform::fileproviderd::LocalState;
using platform::fileproviderd::rootInode;

// Builds the fields of an item at the root by default. A folder always gets an empty content
// version, and the second version field is always "1", so two calls with the same arguments give
// equal fields, which the tests rely on to restate an item unchanged.
ItemFields item(const std::string& id, const std::string& name,
                const std::string& parent = FileProviderRootContainerItemIdentifier, bool folder = false,
                const std::string& contentVersion = "1") {
    ItemFields f;
    f.id = id;
    f.parentId = parent;
    f.filename = name;
    f.folder = folder;
    f.version = {folder ? "" : contentVersion, "1"};
    return f;
}

// Returns the shown names of a folder's children, sorted so that comparisons do not depend on the
// order children() yields them.
std::vector<std::string> names(ItemTable& table, Inode folder) {
    std::vector<std::string> out;
    for (const auto& row : table.children(folder))
        out.push_back(row.name);
    std::sort(out.begin(), out.end());
    return out;
}

// Each test's table in a file of its own in the temporary home.
class ItemTableTest : public testing::Test {
protected:
    // Named after the running test, so each TEST_F gets its own database file. This member must
    // stay declared before table, which is built from it in declaration order.
    const std::filesystem::path file =
        TestHome::root() /
        (std::string("items-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    ItemTable table{file};

    // Dereferences rowForId without a check, so the id must already have been applied.
    Inode inodeOf(const std::string& id) { return table.rowForId(id)->inode; }
};

TEST(ItemNamesTest, TemporaryExcludedAndSafeNames) {
    for (const char* name :
         {".goutputstream-XYZ12", ".~lock.report.odt#", "notes.swp", "draft~", ".#report.txt", ".Trash-1000"})
        EXPECT_TRUE(ItemNames::isTemporary(name)) << name;
    // Near misses, each short of a temporary pattern by one part; for example ".~lock.report.odt"
    // lacks the trailing '#'.
    for (const char* name :
         {"report.txt", ".~lock.report.odt", "swp", "~draft", ".goutputstream", "Trash-1000"})
        EXPECT_FALSE(ItemNames::isTemporary(name)) << name;
    for (const char* name : {".DS_Store", "._report.txt", "Icon\r", ".localized"})
        EXPECT_TRUE(ItemNames::isExcluded(name)) << name;
    // Without its trailing carriage return, "Icon" is an ordinary name.
    EXPECT_FALSE(ItemNames::isExcluded("Icon"));

    // An empty name becomes "(unnamed)", and ".", "..", the slash and NUL are each replaced by a
    // multi-byte sequence. In "../../etc/passwd" only the slashes change, since there ".." is part
    // of a longer name.
    const std::pair<std::string, std::string> safe[] = {
        {"report.txt", "report.txt"},
        {"", "(unnamed)"},
        {".", "\xEF\xBC\x8E"},
        {"..", "\xEF\xBC\x8E\xEF\xBC\x8E"},
        {"a/b", "a\xE2\x88\x95"
                "b"},
        {std::string("nul\0l", 5), "nul\xEF\xBF\xBDl"},
        {"../../etc/passwd", "..\xE2\x88\x95..\xE2\x88\x95"
                             "etc\xE2\x88\x95passwd"},
    };
    for (const auto& [name, shown] : safe)
        EXPECT_EQ(ItemNames::safe(name), shown);
    // 302 bytes, ending in a two-byte character; safe() must cut to 255 bytes without splitting
    // it.
    std::string longName(300, 'x');
    longName += "\xC3\xA9";
    EXPECT_EQ(ItemNames::safe(longName).size(), 255u);

    // The counter goes before the extension, or at the end when there is none. A leading dot
    // starts no extension, so ".profile" gets it at the end.
    EXPECT_EQ(ItemNames::numbered("report.pdf", 2), "report (2).pdf");
    EXPECT_EQ(ItemNames::numbered(".profile", 3), ".profile (3)");
    EXPECT_EQ(ItemNames::numbered("Photos", 2), "Photos (2)");
    // 255 bytes plus " (2)" would make 259, so the stem loses 4 bytes.
    EXPECT_EQ(ItemNames::numbered(std::string(255, 'a'), 2).size(), 255u);
}

// Repeats text n times; an n of zero or less gives an empty string.
std::string times(std::string_view text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

TEST(ItemNamesTest, ALongNameLosesTheMiddleOfItsStemAndKeepsItsExtension) {
    // euro is a 3-byte sequence and grin a 4-byte one, so cuts must fall on their boundaries.
    const std::string euro = "\xE2\x82\xAC", grin = "\xF0\x9F\x98\x80";
    struct Case {
        std::string name;
        int n; // numbered as the n-th of its name; 0: the safe name
        std::string shown;
    };
    // Worked lengths: 247 + 12 = 259 bytes keep 243 B's, giving 255. For euro, 1 + 300×3 + 4 = 905
    // bytes keep 83, giving 254, since 84 would make 257. For grin, 62×4 + 4 = 252, since 63 would
    // make 256. The numbered desktop case gives 239 + 8 + 4 + 4 = 255, and euro with " (12)" gives
    // 249 + 5 = 254.
    const Case cases[] = {
        // Cut at the end, it would be taken for a desktop entry.
        {times("B", 247) + ".desktop.txt", 0, times("B", 243) + ".desktop.txt"},
        {"a" + times(euro, 100) + ".pdf", 0, "a" + times(euro, 83) + ".pdf"},
        {times(grin, 70) + ".txt", 0, times(grin, 62) + ".txt"},
        {"start" + times("x", 300) + "end", 0, "start" + times("x", 247) + "end"},
        {".local" + times("l", 300) + ".json", 0, ".local" + times("l", 244) + ".json"},
        {"." + times("h", 300), 0, "." + times("h", 254)},   // a dot in front starts no extension
        {"a." + times("e", 300), 0, "a." + times("e", 253)}, // an extension longer than any name
        {times("B", 247) + ".desktop.txt", 2, times("B", 239) + ".desktop (2).txt"},
        {times(euro, 85), 12, times(euro, 83) + " (12)"},
    };
    for (const auto& c : cases) {
        // An n of 0 selects safe(); any other n selects numbered().
        const auto shown = c.n ? ItemNames::numbered(c.name, c.n) : ItemNames::safe(c.name);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), 255u);
        EXPECT_EQ(platform::text::decodeUTF8(shown), shown); // no character cut in two
    }
}

TEST_F(ItemTableTest, ItemsKeepTheirNumbersAndFollowTheirItems) {
    table.apply({item("f", "Docs", FileProviderRootContainerItemIdentifier, true), item("x", "a.txt", "f")});
    const Inode docs = inodeOf("f"), file = inodeOf("x");
    EXPECT_EQ(table.child(rootInode, "Docs")->inode, docs);
    EXPECT_EQ(table.child(docs, "a.txt")->inode, file);

    // Moving x to the root with content version "2" yields one change. It carries the old parent
    // and name, the new row and contentsChanged, while the inode stays the same.
    auto changes = table.apply({item("x", "b.txt", FileProviderRootContainerItemIdentifier, false, "2")});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].inode, file);
    EXPECT_EQ(changes[0].oldParent, docs);
    EXPECT_EQ(changes[0].oldName, "a.txt");
    EXPECT_EQ(changes[0].row.parent, rootInode);
    EXPECT_TRUE(changes[0].contentsChanged);
    EXPECT_EQ(names(table, rootInode), (std::vector<std::string>{"Docs", "b.txt"}));
}

// apply returns one change per item even when nothing differs, with changed false.
TEST_F(ItemTableTest, ItemsStatedAsTheTableHasThemAreNotWrittenAgain) {
    const auto docs = item("f", "Docs", FileProviderRootContainerItemIdentifier, true);
    table.apply({docs, item("x", "a.txt", "f")});
    for (const auto& change : table.apply({docs, item("x", "a.txt", "f")}))
        EXPECT_FALSE(change.changed) << change.row.name;
    auto listed = item("x", "a.txt", "f", false, "0");
    listed.versionKnown = false; // a listing's placeholder changes nothing either
    EXPECT_FALSE(table.apply({listed}).front().changed);
    // A new name counts as a change, and so does a new content version on the next line.
    EXPECT_TRUE(table.apply({item("x", "b.txt", "f")}).front().changed);
    EXPECT_TRUE(table.apply({item("x", "b.txt", "f", false, "2")}).front().changed);
}

TEST_F(ItemTableTest, AFolderThatAChangePassBringsNeedsNoListing) {
    auto folder = item("g", "Later", FileProviderRootContainerItemIdentifier, true);
    // y's parent h is not in the table yet, so y is stored without showing anywhere.
    table.apply({folder, item("y", "a.txt", "h")});
    EXPECT_FALSE(table.rowForId("g")->listed); // brought by an item pass or a listing: not yet
    folder.folderComplete = true;
    auto placeholder = item("h", "Inner", "g", true); // its file came first
    placeholder.folderComplete = true;
    // front() is the change for g: only its folderComplete differs, and that is enough to count as
    // changed and to set listed.
    EXPECT_TRUE(table.apply({folder, placeholder}).front().changed);
    EXPECT_TRUE(table.rowForId("g")->listed);
    EXPECT_TRUE(table.rowForId("h")->listed);
    // y now appears under h, the placeholder folder that came after it.
    EXPECT_EQ(table.child(inodeOf("h"), "a.txt")->inode, inodeOf("y"));
}

TEST_F(ItemTableTest, ItemsWhoseFolderComesLaterAppearWithIt) {
    // Stored under the unknown parent f: y gets an inode but is no child of the root.
    table.apply({item("x", "a.txt", "f")});
    EXPECT_TRUE(names(table, rootInode).empty());
    const Inode early = inodeOf("x");
    table.apply({item("f", "Docs", FileProviderRootContainerItemIdentifier, true)});
    EXPECT_EQ(names(table, rootInode), std::vector<std::string>{"Docs"});
    // The inode given before the folder arrived is kept.
    EXPECT_EQ(table.child(inodeOf("f"), "a.txt")->inode, early);
}

TEST_F(ItemTableTest, UnsafeAndSharedNamesAreAllShownInsideTheirFolder) {
    table.apply(
        {item("a", "report.pdf"), item("b", "report.pdf"), item("c", ".."), item("d", "a/b"), item("e", "")});
    EXPECT_EQ(names(table, rootInode),
              (std::vector<std::string>{"(unnamed)",
                                        "a\xE2\x88\x95"
                                        "b",
                                        "report (2).pdf", "report.pdf", "\xEF\xBC\x8E\xEF\xBC\x8E"}));
    // itemName keeps the item's own name, while name is the one shown in the folder.
    EXPECT_EQ(table.rowForId("b")->itemName, "report.pdf");
    // Applied again, nobody's name moves.
    table.apply({item("a", "report.pdf"), item("b", "report.pdf")});
    EXPECT_EQ(table.rowForId("a")->name, "report.pdf");
    EXPECT_EQ(table.rowForId("b")->name, "report (2).pdf");
    // When the first goes, the second gets its own name back.
    table.removeItems({"a"});
    // Once a is removed, restoring the root's names gives b its item name back.
    table.restoreNames({rootInode});
    EXPECT_EQ(table.rowForId("b")->name, "report.pdf");
}

TEST_F(ItemTableTest, AnItemPassRemovesWhatItDidNotSeeButKeepsUnsyncedWork) {
    table.apply({item("f", "Docs", FileProviderRootContainerItemIdentifier, true), item("x", "a.txt", "f"),
                 item("y", "b.txt", "f"), item("z", "gone.txt")});
    // y has local work waiting, so losing its item must not lose the file.
    table.setState(inodeOf("y"), LocalState::waitingForUpload);
    auto local = table.insertLocal(rootInode, "new.txt", false, LocalState::waitingForUpload);

    // beginPass returns a token for finishPass. Items not applied in between are removed, and
    // their rows are returned.
    auto pass = table.beginPass();
    table.apply({item("f", "Docs", FileProviderRootContainerItemIdentifier, true), item("x", "a.txt", "f")});
    auto removed = table.finishPass(pass);
    // z is the only row reported. y was not seen either, but it survives below, without an id.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].itemName, "gone.txt");
    // The item of b.txt went, but what the user wrote did not: it becomes a new file.
    auto kept = table.child(inodeOf("f"), "b.txt");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->id);
    // A local row with no item is not touched by the pass.
    EXPECT_TRUE(table.row(local.inode));
    EXPECT_TRUE(table.row(inodeOf("f"))->listed);
}

TEST_F(ItemTableTest, KeptFilesAreTheOnesBelowAKeptFolderOrKeptThemselves) {
    auto kept = item("k", "Kept", FileProviderRootContainerItemIdentifier, true);
    // Policy 3 is set on the folder k here and on the single file s below.
    kept.policy = 3;
    auto single = item("s", "single.txt");
    single.policy = 3;
    table.apply({kept, item("sub", "Sub", "k", true), item("a", "a.txt", "sub"), item("b", "b.txt", "k"),
                 item("o", "other.txt"), single});
    // b is downloaded, so it is left out. a, two levels below k, and s itself are expected;
    // other.txt is not.
    table.setState(inodeOf("b"), LocalState::downloaded);
    auto files = table.keptOnlineFiles();
    std::sort(files.begin(), files.end());
    std::vector<Inode> expected{inodeOf("a"), inodeOf("s")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST_F(ItemTableTest, TheRootTakesPolicyAndVersionButKeepsItsPlace) {
    // The root's own identifier is used both as the item and as its parent.
    auto root = item(FileProviderRootContainerItemIdentifier, "Pandrel",
                     FileProviderRootContainerItemIdentifier, true);
    root.policy = 3;
    table.apply({root, item("a", "a.txt")});
    auto row = table.row(rootInode);
    EXPECT_EQ(row->policy, 3);
    EXPECT_EQ(row->name, "");
    // With policy on the root, a at the root is kept.
    EXPECT_EQ(table.keptOnlineFiles(), std::vector<Inode>{inodeOf("a")});
}

TEST_F(ItemTableTest, ACreateUnderWayKeepsWhatItNeedsAndItsItemComesOnlyWithIt) {
    table.apply({item("d", "Docs", FileProviderRootContainerItemIdentifier, true)});
    const Inode docs = inodeOf("d");
    auto made = table.insertLocal(docs, "m.txt", false, LocalState::waitingForUpload);
    // The create asked for n.txt in docs and will make item F; the file has since been renamed to
    // m.txt.
    const ItemRow::Creation creation{"record", "F", docs, "n.txt"};
    ASSERT_TRUE(table.setCreation(made.inode, creation));
    // Asked for as n.txt, which the file has left.
    EXPECT_EQ(table.creationAt(docs, "n.txt", 0)->inode, made.inode);
    EXPECT_FALSE(table.creationAt(docs, "n.txt", made.inode));
    EXPECT_FALSE(table.creationAt(docs, "m.txt", 0));
    // The item it makes, reported before the create answered, is not a file of its own and takes
    // no name.
    EXPECT_TRUE(table.apply({item("F", "n.txt", "d")}).empty());
    EXPECT_FALSE(table.rowForId("F"));
    EXPECT_EQ(names(table, docs), std::vector<std::string>{"m.txt"});
    {
        // Reopened in a nested scope, the creation is read back from the file.
        ItemTable again(file);
        const auto kept = again.row(made.inode)->creation;
        EXPECT_EQ(std::tie(kept.record, kept.item, kept.parent, kept.name),
                  std::tie(creation.record, creation.item, creation.parent, creation.name));
    }
    // Once the file has its item, that item is the file's.
    auto now = *table.row(made.inode);
    now.id = "F";
    now.creation = {};
    // Gives the row its item and clears the creation; after that, setCreation returns false.
    table.update(now);
    EXPECT_FALSE(table.setCreation(made.inode, creation));
    // F now updates the same row, so its inode stays that of the file.
    ASSERT_EQ(table.apply({item("F", "m.txt", "d", false, "2")}).size(), 1u);
    EXPECT_EQ(inodeOf("F"), made.inode);
}

TEST_F(ItemTableTest, ATableOfAnEarlierRunGainsTheColumnsOfACreateUnderWay) {
    const auto old = TestHome::root() / "items-earlier";
    {
        platform::fileproviderd::Database db(old);
        // A table with no columns for a creation's item, parent or name, whose row holds only a
        // creation record.
        db.exec(
            "CREATE TABLE items (inode INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE, "
            "parent INTEGER NOT NULL, name TEXT NOT NULL, item_name TEXT NOT NULL, folder INTEGER NOT NULL, "
            "size INTEGER NOT NULL, created REAL, modified REAL, content_version BLOB NOT NULL, "
            "metadata_version BLOB NOT NULL, base BLOB NOT NULL DEFAULT '', policy INTEGER NOT NULL, "
            "capabilities INTEGER NOT NULL, state INTEGER NOT NULL, listed INTEGER NOT NULL, "
            "pass INTEGER NOT NULL, creation BLOB NOT NULL DEFAULT '');"
            "INSERT INTO items (parent, name, item_name, folder, size, content_version, metadata_version, "
            "policy, capabilities, state, listed, pass, creation) "
            "VALUES (1, 'n.txt', 'n.txt', 0, 3, '', '', 0, -1, 3, 0, 0, "
            "'{\"upload\":\"U\",\"file\":\"F\"}')");
    }
    // Opening this file must still read the row; its creation keeps the record but has an empty
    // item.
    ItemTable earlier(old);
    auto row = earlier.child(rootInode, "n.txt");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->creation.record, R"({"upload":"U","file":"F"})");
    EXPECT_EQ(row->creation.item, "");
    EXPECT_EQ(earlier.apply({item("F", "n.txt")}).size(), 1u); // not known as the item it makes
}

TEST_F(ItemTableTest, SurvivesReopening) {
    table.apply({item("a", "a.txt")});
    // Built with an explicit length so the NUL byte is kept; the value must come back byte for
    // byte.
    table.setValue("anchor", std::string("\xff\x00z", 3));
    ItemTable again(file);
    EXPECT_EQ(again.rowForId("a")->inode, inodeOf("a"));
    EXPECT_EQ(again.value("anchor"), std::string("\xff\x00z", 3));
    // Numbers are never handed out twice, even after the highest one was removed.
    const Inode last = inodeOf("a");
    again.removeItems({"a"});
    again.apply({item("b", "b.txt")});
    EXPECT_GT(again.rowForId("b")->inode, last);
}

} // namespace
} // namespace pandrel::test
