/*
 * Checks that changes made through the mount reach the service: copies, overwrites, renames and
 * moves, removals, editor save patterns, files that stay on this computer, excluded names and name
 * clashes. Each test changes the mount through shell commands and then reads the service through
 * `api`, using uploaded() wherever the content goes up after the upload delay. The seed is
 * Docs/report.txt, whose id `report` lets tests check that an item keeps its identity.
 */
#include "tests/fileproviderd/MountedVault.h"

#include <fstream>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;

class Write : public MountedVault {
protected:
    void seed() override {
        docs = api->createFolder("Docs", std::nullopt).id;
        report = upload("report.txt", "first draft\n", docs);
    }

    static void write(const std::filesystem::path& file, const std::string& contents) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // write returns.
        std::ofstream(file, std::ios::binary) << contents;
    }

    std::string docs, report;
};

TEST_F(Write, CopiesANewFileInAndUploadsIt) {
    // 5 MiB plus 3 bytes, or 5,242,883 bytes, so the size is not a whole number of mebibytes.
    const std::string bytes(5 * 1024 * 1024 + 3, 'c');
    write(TestHome::root() / "big.bin", bytes);
    auto cp = shell("cp " + sh(TestHome::root() / "big.bin") + " " + sh(at("Docs/big.bin")));
    ASSERT_EQ(cp.status, 0) << cp.output;
    auto item = uploaded("Docs/big.bin", bytes);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->parentId, docs);
    // The size shown through the mount must match the bytes written, with the newline that stat
    // prints.
    EXPECT_EQ(shell("stat -c %s " + sh(at("Docs/big.bin"))).output, std::to_string(bytes.size()) + "\n");
}

TEST_F(Write, OverwritingAFileModifiesItsItem) {
    auto sh1 = shell("printf 'second draft\\n' > " + sh(at("Docs/report.txt")));
    ASSERT_EQ(sh1.status, 0) << sh1.output;
    auto item = uploaded("Docs/report.txt", "second draft\n");
    ASSERT_TRUE(item);
    // The same id shows that the overwrite modified the existing item rather than creating a new
    // one.
    EXPECT_EQ(item->id, report);
    EXPECT_EQ(shell("cat " + sh(at("Docs/report.txt"))).output, "second draft\n");
}

TEST_F(Write, RenamesAndMovesItems) {
    ASSERT_EQ(shell("mkdir " + sh(at("Archive"))).status, 0);
    // The folder is looked up right after mkdir without waiting, so it must already exist on the
    // service.
    auto archive = serviceItem("Archive");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->kind, "folder");

    auto mv = shell("mv " + sh(at("Docs/report.txt")) + " " + sh(at("Docs/summary.txt")));
    ASSERT_EQ(mv.status, 0) << mv.output;
    // The rename is checked right after mv, again without waiting.
    EXPECT_EQ(api->item(report).name, "summary.txt");

    mv = shell("mv " + sh(at("Docs/summary.txt")) + " " + sh(at("Archive/")));
    ASSERT_EQ(mv.status, 0) << mv.output;
    auto moved = api->item(report);
    EXPECT_EQ(moved.parentId, archive->id);
    EXPECT_EQ(moved.name, "summary.txt");
    EXPECT_EQ(shell("ls " + sh(at("Docs"))).output, "");
    EXPECT_EQ(shell("cat " + sh(at("Archive/summary.txt"))).output, "first draft\n");

    // The folder is moved and renamed in a single mv, so both its parent and its name change.
    mv = shell("mv " + sh(at("Archive")) + " " + sh(at("Docs/Old")));
    ASSERT_EQ(mv.status, 0) << mv.output;
    EXPECT_EQ(api->item(archive->id).parentId, docs);
    EXPECT_EQ(api->item(archive->id).name, "Old");
}

TEST_F(Write, RemovesFilesAndFolders) {
    ASSERT_EQ(shell("mkdir " + sh(at("Empty"))).status, 0);
    auto rmdir = shell("rmdir " + sh(at("Docs")));
    // rmdir on a folder that still holds report.txt fails with ENOTEMPTY.
    EXPECT_NE(rmdir.status, 0);
    EXPECT_NE(rmdir.output.find("Directory not empty"), std::string::npos) << rmdir.output;

    ASSERT_EQ(shell("rm " + sh(at("Docs/report.txt"))).status, 0);
    // Removing through the mount moves the item to the service's trash rather than deleting it.
    EXPECT_TRUE(api->item(report).trashed);
    ASSERT_EQ(shell("rmdir " + sh(at("Docs")) + " " + sh(at("Empty"))).status, 0);
    EXPECT_TRUE(api->item(docs).trashed);
    // The empty folder was created and removed through the mount, and no longer appears in the
    // tree.
    EXPECT_FALSE(serviceItem("Empty"));
    EXPECT_EQ(shell("ls " + sh(mountPoint)).output, "");
}

TEST_F(Write, ASaveThroughATemporaryFileKeepsTheItem) {
    // GIO's way: write a hidden temporary file, then rename it over the document.
    auto save = shell("cd " + sh(at("Docs")) + " && printf 'saved by gedit\\n' > .goutputstream-ABC123 && " +
                      "mv .goutputstream-ABC123 report.txt");
    ASSERT_EQ(save.status, 0) << save.output;
    auto item = uploaded("Docs/report.txt", "saved by gedit\n");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, report);

    // vim's way: set the document aside as a backup, write it anew, drop the backup.
    save = shell("cd " + sh(at("Docs")) +
                 " && mv report.txt report.txt~ && printf 'saved by vim\\n' > report.txt && " +
                 "rm report.txt~");
    ASSERT_EQ(save.status, 0) << save.output;
    item = uploaded("Docs/report.txt", "saved by vim\n");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, report);
    EXPECT_FALSE(api->item(report).trashed);
    EXPECT_EQ(shell("ls -A " + sh(at("Docs"))).output, "report.txt\n");

    // Every file left in Docs on the service is named report.txt, so neither the temporary file
    // nor the backup was uploaded.
    for (const auto& f : api->files(docs))
        EXPECT_EQ(f.name, "report.txt");
}

TEST_F(Write, TemporaryLockAndEmptyFilesStayOnThisComputer) {
    auto make =
        shell("cd " + sh(mountPoint) + " && printf x > '.~lock.report.odt#' && printf x > notes.swp && " +
              "printf x > draft~ && mkdir .Trash-1000 && printf x > .Trash-1000/kept && touch empty.txt");
    ASSERT_EQ(make.status, 0) << make.output;
    EXPECT_EQ(shell("ls -A " + sh(mountPoint)).output,
              ".Trash-1000\n.~lock.report.odt#\nDocs\ndraft~\nempty.txt\nnotes.swp\n");
    // syncNow() follows the wait, so any upload would have finished before the counts below are
    // taken.
    std::this_thread::sleep_for(500ms); // past the upload delay
    syncNow();
    EXPECT_EQ(api->files(std::nullopt).size(), 0u);
    // The single top-level folder is Docs, so .Trash-1000 stayed on this computer.
    EXPECT_EQ(api->folders(std::nullopt).size(), 1u);

    // Given a normal name and contents, a file goes up like any other.
    ASSERT_EQ(shell("cd " + sh(mountPoint) + " && mv draft~ draft.txt && printf 'now' > empty.txt").status,
              0);
    EXPECT_TRUE(uploaded("draft.txt", "x"));
    EXPECT_TRUE(uploaded("empty.txt", "now"));
}

TEST_F(Write, AFileMovedIntoAFolderOfThisComputerOnlyLeavesTheService) {
    ASSERT_EQ(shell("mkdir -p " + sh(at(".Trash-1000/files"))).status, 0);
    // The rename itself is refused (EXDEV), so mv copies the file and deletes the original.
    auto mv = shell("mv " + sh(at("Docs/report.txt")) + " " + sh(at(".Trash-1000/files/")));
    ASSERT_EQ(mv.status, 0) << mv.output;
    // The delete after the copy trashes the item on the service, while the copy stays readable on
    // this computer.
    EXPECT_TRUE(api->item(report).trashed);
    EXPECT_EQ(shell("cat " + sh(at(".Trash-1000/files/report.txt"))).output, "first draft\n");
    EXPECT_TRUE(api->files(docs).empty());
}

TEST_F(Write, RefusesNamesTheProviderExcludes) {
    // Excluded names are refused with EPERM, which touch reports as "Operation not permitted".
    for (const char* name : {".DS_Store", "._report.txt"}) {
        auto touch = shell("touch " + sh(at(name)));
        EXPECT_NE(touch.status, 0) << name;
        EXPECT_NE(touch.output.find("Operation not permitted"), std::string::npos) << touch.output;
    }
    EXPECT_NE(shell("mkdir " + sh(at(".localized"))).status, 0);
    // A rename onto an excluded name is refused too, and the item's name on the service stays
    // unchanged.
    EXPECT_NE(shell("mv " + sh(at("Docs/report.txt")) + " " + sh(at("Docs/.DS_Store"))).status, 0);
    EXPECT_EQ(api->item(report).name, "report.txt");
}

TEST_F(Write, ANameTakenOnTheServiceFailsWithEEXIST) {
    // The folder exists only on the service and no sync has run, so the clash must be found when
    // mkdir asks the service.
    api->createFolder("Taken", std::nullopt);
    auto mkdir = shell("mkdir " + sh(at("Taken")));
    EXPECT_NE(mkdir.status, 0);
    EXPECT_NE(mkdir.output.find("File exists"), std::string::npos) << mkdir.output;
}

} // namespace
} // namespace pandrel::test
