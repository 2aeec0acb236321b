/*
 * Checks FolderEnumerator against a vault server whose routes map a path and query to a JSON
 * reply. A listing asks for the folder's subfolders, then its files, and hands both to the
 * observer as one batch with folders first; it also stores each subfolder's sharing tag. The root
 * leaves out the id queries. A failure ends the listing through finishEnumeratingWithError: tags
 * are stored only when the folder request succeeded, and a failed folder request stops the file
 * request. Change enumeration and the current anchor answer at once without any request.
 */
#include "fileprovider/FolderEnumerator.h"

#include "fileprovider/FileProviderItem.h"
#include "kit/model/Folder.h"
#include "kit/model/FolderSharing.h"
#include "tests/fileprovider/VaultServerTest.h"
#include "tests/support/RecordingChangeObserver.h"
#include "tests/support/RecordingEnumerationObserver.h"

#include <condition_variable>

namespace pandrel {
namespace {

using Strings = std::vector<std::string>;
using nlohmann::json;

const std::string created = "2024-05-01T10:00:00Z";

// Collaborators default to 0; a missing parent leaves parent_id out, as for top-level folders.
json folderJSON(const std::string& id, const std::optional<std::string>& parent, int collaborators = 0) {
    json j = {
        {"id", id}, {"name", "Folder " + id}, {"created_at", created}, {"collaborator_count", collaborators}};
    if (parent)
        j["parent_id"] = *parent;
    return j;
}

// A missing folder leaves folder_id out, as for top-level files.
json fileJSON(const std::string& id, const std::optional<std::string>& folder) {
    json j = {{"id", id},
              {"name", id + ".pdf"},
              {"size", 1234},
              {"mime_type", "application/pdf"},
              {"created_at", created}};
    if (folder)
        j["folder_id"] = *folder;
    return j;
}

class FolderEnumeratorTest : public test::VaultServerTest {
protected:
    // Enumerates the first page sorted by name and waits until the observer reports an end.
    std::shared_ptr<test::RecordingEnumerationObserver> list(std::optional<std::string> folderId) {
        auto observer = std::make_shared<test::RecordingEnumerationObserver>();
        FolderEnumerator(std::move(folderId))
            .enumerateItemsForObserver(observer, platform::FileProviderPage::initialPageSortedByName());
        EXPECT_TRUE(observer->waitUntilFinished());
        return observer;
    }

    // Reads back the vault record behind an enumerated item.
    static const tovik::VaultItem& recordOf(const test::RecordingEnumerationObserver::Item& item) {
        return dynamic_cast<const FileProviderItem&>(*item).item();
    }
};

TEST_F(FolderEnumeratorTest, ListsFoldersThenFilesInOneBatchAndStoresTheTags) {
    // F1 has 2 collaborators, so its stored tag should become c2.
    route("/api/vault/folders?parent_id=P", json::array({folderJSON("F1", "P", 2), folderJSON("F2", "P")}));
    route("/api/vault/files?folder_id=P", json::array({fileJSON("X", "P"), fileJSON("Y", "P")}));
    auto observer = list("P");

    EXPECT_EQ(observer->calls(), (Strings{"didEnumerateItems", "finishEnumeratingUpToPage"}));
    EXPECT_EQ(observer->itemIdentifiers(), (Strings{"F1", "F2", "X", "Y"}));
    EXPECT_EQ(observer->nextPage(), std::nullopt);
    EXPECT_EQ(tovik::FolderSharing::tag("F1"), "c2");

    auto batch = observer->batches().at(0);
    auto date = platform::Date{736250400};
    // The JSON has only a creation date, so creation and modification both take it. A folder
    // record gets size 0 and an empty content version; a file record gets content version 0. Both
    // get metadata version 0.
    EXPECT_EQ(recordOf(batch[0]), (tovik::VaultItem{"folder", "F1", "P", "Folder F1", 0, std::nullopt, "",
                                                    "0", date, date, false}));
    EXPECT_EQ(recordOf(batch[2]), (tovik::VaultItem{"file", "X", "P", "X.pdf", 1234, "application/pdf", "0",
                                                    "0", date, date, false}));
}

TEST_F(FolderEnumeratorTest, TheRootAsksWithoutIds) {
    route("/api/vault/folders", json::array({folderJSON("F1", std::nullopt)}));
    route("/api/vault/files", json::array({fileJSON("X", std::nullopt)}));
    auto observer = list(std::nullopt);
    EXPECT_EQ(observer->itemIdentifiers(), (Strings{"F1", "X"}));
    // A top-level item names the root container as its parent.
    EXPECT_EQ(observer->batches().at(0).at(1)->parentItemIdentifier(),
              platform::FileProviderRootContainerItemIdentifier);
}

TEST_F(FolderEnumeratorTest, AnEmptyFolderGivesOneEmptyBatch) {
    route("/api/vault/folders?parent_id=P", json::array());
    route("/api/vault/files?folder_id=P", json::array());
    auto observer = list("P");
    EXPECT_EQ(observer->calls(), (Strings{"didEnumerateItems", "finishEnumeratingUpToPage"}));
    // An empty folder still produces exactly one batch, and it is empty.
    EXPECT_EQ(observer->batches(), std::vector<std::vector<test::RecordingEnumerationObserver::Item>>{{}});
}

TEST_F(FolderEnumeratorTest, AFailedFolderRequestIsReportedAndStoresNoTags) {
    // A tag is stored first, so the check below can show that a failed listing leaves it
    // unchanged.
    tovik::FolderSharing::update(std::vector{tovik::Folder{"F1", "P", "", {}, {}, 1, {}}}, true, false);
    route("/api/vault/files?folder_id=P", json::array({fileJSON("X", "P")}));
    // No folders route is set, so that request fails; it is expected as noSuchItem and no batch is
    // sent.
    auto observer = list("P");
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingWithError"});
    EXPECT_EQ(observer->fileProviderError(),
              platform::FileProviderError(platform::FileProviderError::Code::noSuchItem));
    EXPECT_EQ(tovik::FolderSharing::tag("F1"), "c1");
}

// The folder reply arrives and its tag c3 is stored even though the files request then fails as
// notAuthenticated.
TEST_F(FolderEnumeratorTest, AFailedFileRequestIsReportedAfterTheTagsAreStored) {
    route("/api/vault/folders?parent_id=P", json::array({folderJSON("F1", "P", 3)}));
    route("/api/vault/files?folder_id=P", test::Reply{401});
    auto observer = list("P");
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingWithError"});
    EXPECT_EQ(observer->fileProviderError(),
              platform::FileProviderError(platform::FileProviderError::Code::notAuthenticated));
    EXPECT_EQ(tovik::FolderSharing::tag("F1"), "c3");
}

TEST_F(FolderEnumeratorTest, AFailedFolderRequestStopsTheFileRequest) {
    // Shared with the server's thread, which may still be waking when the test ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    server.handle([gate](const test::RecordedRequest& r) {
        if (r.path == "/api/vault/folders")
            return test::Reply{500};
        // Holds the files request: only a cancelled transfer lets the listing finish meanwhile.
        std::unique_lock lock(gate->mutex);
        // Holds the files request for up to 20 s unless the gate opens first.
        gate->opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
        return test::Reply{200, "[]"};
    });
    auto observer = list("P");
    // The listing ended while the files request was still held, so that transfer was cancelled
    // rather than awaited.
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingWithError"});
    {
        std::lock_guard lock(gate->mutex);
        // Opening the gate lets the held server thread reply and return.
        gate->open = true;
    }
    gate->opened.notify_all();
}

TEST_F(FolderEnumeratorTest, ChangesAndAnchorAreAnsweredAtOnce) {
    FolderEnumerator enumerator("P");
    auto observer = std::make_shared<test::RecordingChangeObserver>();
    // The anchor is given back unchanged, whatever its bytes, with nothing more to come, and
    // before the call returns.
    enumerator.enumerateChangesForObserver(observer, {"any\xFF"});
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingChangesUpToSyncAnchor"}); // before returning
    EXPECT_EQ(observer->anchor(), platform::FileProviderSyncAnchor{"any\xFF"});
    EXPECT_FALSE(observer->moreComing());

    std::optional<platform::FileProviderSyncAnchor> anchor;
    enumerator.currentSyncAnchorWithCompletionHandler([&](auto a) { anchor = a; });
    // The current anchor is a fixed value, answered without any request.
    EXPECT_EQ(anchor, platform::FileProviderSyncAnchor{"folder"});
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace pandrel
