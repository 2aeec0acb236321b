/*
 * Checks that changes made on the service reach the mount after a signal, and that host-driven
 * operations reach the service: the keep, online and link actions, eviction, the user-visible path
 * and the refusal of thumbnailers. Each test drives the mount through shell commands, then either
 * compares the output or queries the service and the recording desktop. syncNow() is called after
 * every change made on the service, because the host picks it up only on a pass. The seed places
 * report.txt and Photos under Docs, with beach.jpg as a 70,000-byte file.
 */
#include "platform/fileprovider/FileProviderError.h"
#include "tests/fileproviderd/MountedVault.h"

#include <fstream>
#include <future>
#include <sys/stat.h>

namespace pandrel::test {
namespace {

using Code = platform::FileProviderError::Code;

// Returns 0 when there is no error or the error is not a FileProviderError, so a test can compare
// the result with one expected code.
std::int64_t codeOf(const std::exception_ptr& error) {
    auto e = platform::FileProviderError::from(error);
    return e ? e->code() : 0;
}

class Sync : public MountedVault {
protected:
    void seed() override {
        docs = api->createFolder("Docs", std::nullopt).id;
        report = upload("report.txt", "first draft\n", docs);
        photos = api->createFolder("Photos", docs).id;
        photo = upload("beach.jpg", std::string(70'000, 'p'), photos);
    }

    std::string docs, report, photos, photo;
};

TEST_F(Sync, ChangesOnTheServiceShowAfterASignal) {
    // Looked at first, so that the kernel holds what must then be invalidated.
    ASSERT_EQ(shell("ls " + sh(at("Docs"))).output, "Photos\nreport.txt\n");
    ASSERT_EQ(shell("cat " + sh(at("Docs/report.txt"))).output, "first draft\n");
    // The failed stat puts the missing name through the mount too, so that name must also be
    // refreshed once new.txt appears.
    ASSERT_NE(shell("stat " + sh(at("Docs/new.txt"))).status, 0);

    upload("new.txt", "from the web\n", docs);
    // Uploading report.txt again into Docs changes the existing file's contents on the service, as
    // the cat below expects.
    upload("report.txt", "edited on the web\n", docs);
    api->renameFolder(photos, "Pictures");
    syncNow();

    EXPECT_EQ(shell("ls " + sh(at("Docs"))).output, "Pictures\nnew.txt\nreport.txt\n");
    EXPECT_EQ(shell("cat " + sh(at("Docs/new.txt"))).output, "from the web\n");
    EXPECT_EQ(shell("cat " + sh(at("Docs/report.txt"))).output, "edited on the web\n");
    EXPECT_EQ(shell("ls " + sh(at("Docs/Pictures"))).output, "beach.jpg\n");

    // Deleting the renamed folder must remove it from the Docs listing after the next pass.
    api->deleteFolder(photos);
    syncNow();
    EXPECT_EQ(shell("ls " + sh(at("Docs"))).output, "new.txt\nreport.txt\n");
}

TEST_F(Sync, AFolderTheChangeFeedBroughtIsListedWithoutAskingTheService) {
    const auto later = api->createFolder("Later", std::nullopt).id;
    upload("a.txt", "a\n", later);
    api->createFolder("Inside", later);
    syncNow();
    // Requests are counted only after the pass, so any request the recursive listing makes shows
    // up in the slice below.
    const auto before = service.requests().size();
    // ls -R prints each folder as "<path>:" followed by its entries and a blank line; Later/Inside
    // is empty, so its header ends the output.
    EXPECT_EQ(shell("ls -R " + sh(at("Later"))).output,
              at("Later").string() + ":\nInside\na.txt\n\n" + at("Later/Inside").string() + ":\n");
    const auto requests = service.requests();
    // The request slice is compared as a vector, so a failure lists each request the listing made.
    EXPECT_EQ(
        std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
        std::vector<std::string>{});
}

TEST_F(Sync, AnExpiredAnchorRunsAnItemPassThatReplacesTheTable) {
    ASSERT_EQ(shell("ls " + sh(at("Docs/Photos"))).output, "beach.jpg\n");
    api->deleteFile(photo);
    upload("later.txt", "later\n", std::nullopt);
    // curl -d '' sends an empty POST to the service's compact endpoint before the sync.
    ASSERT_EQ(shell("curl -sS -d '' " + sh(service.url().absoluteString() + "debug/compact")).status, 0);
    syncNow();
    // The replaced table lists later.txt and no longer lists beach.jpg, which the Photos listing
    // above had cached.
    EXPECT_EQ(shell("ls " + sh(mountPoint)).output, "Docs\nlater.txt\n");
    EXPECT_EQ(shell("ls " + sh(at("Docs/Photos"))).output, "");
}

TEST_F(Sync, KeepDownloadsAFolderAndOnlineEvictsIt) {
    // report.txt has not been read yet, so it starts without disk blocks.
    ASSERT_FALSE(isLocal(at("Docs/report.txt")));
    ASSERT_FALSE(action("keep", {at("Docs")}));
    EXPECT_TRUE(
        eventually([&] { return isLocal(at("Docs/report.txt")) && isLocal(at("Docs/Photos/beach.jpg")); }));
    // wc -c confirms that all 70,000 bytes were downloaded, not just that blocks exist.
    EXPECT_EQ(shell("cat " + sh(at("Docs/Photos/beach.jpg")) + " | wc -c").output, "70000\n");

    ASSERT_FALSE(action("online", {at("Docs")}));
    EXPECT_TRUE(
        eventually([&] { return !isLocal(at("Docs/report.txt")) && !isLocal(at("Docs/Photos/beach.jpg")); }));
    // Read again, it comes back on demand and stays until evicted.
    EXPECT_EQ(shell("cat " + sh(at("Docs/report.txt"))).output, "first draft\n");
    // A pass must not evict the file again, which is why it is checked after syncNow().
    syncNow();
    EXPECT_TRUE(isLocal(at("Docs/report.txt")));
}

TEST_F(Sync, EvictionSparesOpenAndUnsyncedFiles) {
    ASSERT_EQ(
        shell("cat " + sh(at("Docs/report.txt")) + " " + sh(at("Docs/Photos/beach.jpg")) + " >/dev/null")
            .status,
        0);
    // The open stream keeps report.txt open during the eviction.
    std::ifstream open(at("Docs/report.txt"));
    ASSERT_TRUE(open);
    std::promise<std::exception_ptr> done;
    host().evictItem("vault", docs, [&](std::exception_ptr e) { done.set_value(e); });
    // Evicting Docs reports nonEvictable because report.txt is open, yet beach.jpg is still
    // evicted. The eviction is partial rather than all-or-nothing.
    EXPECT_EQ(codeOf(done.get_future().get()), static_cast<std::int64_t>(Code::nonEvictable));
    EXPECT_TRUE(isLocal(at("Docs/report.txt")));
    EXPECT_FALSE(isLocal(at("Docs/Photos/beach.jpg")));
    std::string line;
    std::getline(open, line);
    // The file stayed local, so the open stream still reads its first line.
    EXPECT_EQ(line, "first draft");
}

TEST_F(Sync, ActionsOnPathsReachTheExtension) {
    EXPECT_FALSE(action("link", {at("Docs")}));
    auto calls = desktop->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The desktop is new for each test, so the link is its only call.
    EXPECT_TRUE(calls[0].starts_with("copy " + service.url().absoluteString())) << calls[0];

    EXPECT_FALSE(action("webfile", {at("Docs/report.txt")}));
    EXPECT_EQ(desktop->calls().back(), "open " + service.url().absoluteString() + "vault/file/" + report);
    EXPECT_FALSE(action("webfolder", {mountPoint}));
    EXPECT_EQ(desktop->calls().back(), "open " + service.url().absoluteString() + "vault");

    // A path inside the mount that has no item and a path outside the mount both give noSuchItem.
    EXPECT_EQ(codeOf(action("webfile", {at("Docs/missing.txt")})),
              static_cast<std::int64_t>(Code::noSuchItem));
    EXPECT_EQ(codeOf(action("webfile", {scratch / "elsewhere"})),
              static_cast<std::int64_t>(Code::noSuchItem));
}

// The plug-in carries its own copy of the log: its lines (actions, conflict copies) must still
// reach the service's log, here the test's sink, and not only the system log and standard error.
TEST_F(Sync, ThePlugInsLinesGoWhereTheServicesOwnGo) {
    EXPECT_FALSE(action("webfolder", {mountPoint}));
    // wasLogged polls, since the line may arrive after the action's callback.
    EXPECT_TRUE(wasLogged("Pandrel action: open " + service.url().absoluteString() + "vault -> 1"));
}

TEST_F(Sync, TheUserVisiblePathOfAnItemIsUnderTheMount) {
    std::promise<std::optional<std::string>> found;
    host().userVisiblePath(
        "vault", photo, [&](std::optional<std::string> path, std::exception_ptr) { found.set_value(path); });
    // The item is looked up by id and must resolve to its full path under the mount point. Any
    // error is ignored.
    EXPECT_EQ(found.get_future().get(), (at("Docs/Photos/beach.jpg")).string());
}

TEST_F(Sync, AThumbnailerIsRefusedAnOnlineOnlyFile) {
    auto bin = scratch / "bin";
    std::filesystem::create_directories(bin);
    // The symlink runs /bin/cat under the thumbnailer's name, so the two reads differ only in the
    // program's name and the file's state.
    std::filesystem::create_symlink("/bin/cat", bin / "gdk-pixbuf-thumbnailer");
    auto thumbnail = shell(sh(bin / "gdk-pixbuf-thumbnailer") + " " + sh(at("Docs/Photos/beach.jpg")));
    EXPECT_NE(thumbnail.status, 0);
    EXPECT_NE(thumbnail.output.find("Permission denied"), std::string::npos) << thumbnail.output;
    // The refused read must not have downloaded the file either.
    EXPECT_FALSE(isLocal(at("Docs/Photos/beach.jpg")));

    // Once the user opened it, thumbnails may read it.
    ASSERT_EQ(shell("cat " + sh(at("Docs/report.txt")) + " >/dev/null").status, 0);
    // report.txt is now local after the user's cat, and the same program reads it in full.
    EXPECT_EQ(shell(sh(bin / "gdk-pixbuf-thumbnailer") + " " + sh(at("Docs/report.txt"))).output,
              "first draft\n");
}

} // namespace
} // namespace pandrel::test
