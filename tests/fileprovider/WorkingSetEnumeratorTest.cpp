/*
 * Drives WorkingSetEnumerator against a recording vault server whose replies are chosen by request
 * target. Item passes walk the change feed page by page, list only live items, and store the last
 * page's cursor under fp.cursor. Change passes start from an anchor and report updates and
 * deletions. They refetch the items and folder listings named in the sync.dirty and share.dirty
 * lists, drain those lists, and store the new cursor unless more is coming. The fixture's helpers
 * wait for that asynchronous cursor write before returning.
 */
#include "fileprovider/WorkingSetEnumerator.h"

#include "kit/client/APIError.h"
#include "tests/fileprovider/VaultServerTest.h"
#include "tests/support/RecordingChangeObserver.h"
#include "tests/support/RecordingEnumerationObserver.h"

#include <thread>

namespace pandrel {
namespace {

using Strings = std::vector<std::string>;
using nlohmann::json;
using platform::FileProviderPage;
using platform::FileProviderSyncAnchor;

// The feed request sent when there is no cursor: no cursor parameter, a page limit of 500.
const std::string firstPage = "/api/vault/changes?limit=500";
const std::string root = platform::FileProviderRootContainerItemIdentifier;

// The items are a list, so that one braced item is a list of one with every compiler.
json page(std::vector<json> items, const std::string& cursor, bool hasMore = false,
          json deleted = json::array()) {
    // The shape of one change-feed page: live or trashed items, deleted records, the next cursor
    // and whether more pages follow.
    return {{"items", json(std::move(items))},
            {"deleted", std::move(deleted)},
            {"cursor", cursor},
            {"has_more", hasMore}};
}

// Each listed file is named by its id, with size 1 and a fixed creation time. folder_id is written
// only when a folder is given, so nullopt stands for the top level.
json fileList(const Strings& ids, const std::optional<std::string>& folder) {
    json list = json::array();
    for (const auto& id : ids) {
        json f = {{"id", id}, {"name", id}, {"size", 1}, {"created_at", "2024-05-01T10:00:00Z"}};
        if (folder)
            f["folder_id"] = *folder;
        list.push_back(f);
    }
    return list;
}

// A change pass stores the cursor only after it has told the observer it finished (an item pass
// before): the helpers wait for that write too, so that it lands in the test that caused it.
class WorkingSetEnumeratorTest : public test::VaultServerTest {
protected:
    // Item passes start with no stored cursor.
    std::shared_ptr<test::RecordingEnumerationObserver> enumerateItems(FileProviderPage page) {
        // Removing the cursor first lets the wait below tell this pass's write from a value left
        // by an earlier one.
        tovik::AppConfig::shared()->removeObjectForKey("fp.cursor");
        auto observer = std::make_shared<test::RecordingEnumerationObserver>();
        WorkingSetEnumerator().enumerateItemsForObserver(observer, std::move(page));
        EXPECT_TRUE(observer->waitUntilFinished());
        // The cursor is awaited only when the pass ended without a next page. An error or an
        // intermediate page stores nothing, and waiting then would fail.
        if (observer->calls().back() == "finishEnumeratingUpToPage" && !observer->nextPage()) {
            EXPECT_TRUE(eventually([] { return stored("fp.cursor").has_value(); }));
        }
        return observer;
    }
    std::shared_ptr<test::RecordingChangeObserver> enumerateChanges(FileProviderSyncAnchor anchor = {"c0"}) {
        auto observer = std::make_shared<test::RecordingChangeObserver>();
        WorkingSetEnumerator().enumerateChangesForObserver(observer, std::move(anchor));
        EXPECT_TRUE(observer->waitUntilFinished());
        // The wait compares the stored cursor with the reported anchor's bytes. It is skipped when
        // no anchor came back or more is coming, because the cursor is then left as it was.
        if (auto end = observer->anchor(); end && !observer->moreComing()) {
            EXPECT_TRUE(eventually([&] { return stored("fp.cursor") == end->bytes; }));
        }
        return observer;
    }

    static void store(std::string_view key, const json& value) {
        tovik::AppConfig::shared()->setObject(value, key);
    }
    static std::optional<json> stored(std::string_view key) {
        return tovik::AppConfig::shared()->objectForKey(key);
    }
    template <class Condition>
    static bool eventually(Condition condition) {
        // Up to 500 tries 10 ms apart, about five seconds, then a final check, so a condition that
        // turns true on the last sleep still counts.
        for (int i = 0; i < 500 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }
    int requestsTo(const std::string& target) const {
        // Counts exact target matches over every request the server recorded.
        auto all = targets();
        return int(std::count(all.begin(), all.end(), target));
    }
};

TEST_F(WorkingSetEnumeratorTest, ItemPassTakesItsCursorFromThePage) {
    struct Case {
        std::string name;
        FileProviderPage page;
        std::string target;
    };
    // Both initial sort pages and an empty page fetch the first page. A cursor is percent-encoded
    // ("/" becomes %2F). A byte that is not UTF-8 is replaced by U+FFFD, whose UTF-8 bytes are
    // then escaped.
    const std::vector<Case> cases = {
        {"by name", FileProviderPage::initialPageSortedByName(), firstPage},
        {"by date", FileProviderPage::initialPageSortedByDate(), firstPage},
        {"empty", FileProviderPage{""}, firstPage},
        {"a cursor", FileProviderPage{"c/7"}, "/api/vault/changes?cursor=c%2F7&limit=500"},
        {"not UTF-8", FileProviderPage{"c\xFF"}, "/api/vault/changes?cursor=c%EF%BF%BD&limit=500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Routing a target again replaces its reply, so each case sets the page it expects.
        route(c.target, page({}, "c9"));
        auto observer = enumerateItems(c.page);
        EXPECT_EQ(server.last().target, c.target);
        EXPECT_EQ(observer->calls(), (Strings{"didEnumerateItems", "finishEnumeratingUpToPage"}));
    }
}

TEST_F(WorkingSetEnumeratorTest, ItemPassPagesThroughTheFeedAndStoresTheLastCursor) {
    // The first page holds folder A, a trashed file T and a live file B, deletes "gone", and has
    // more pages after cursor c1.
    route(firstPage, page({item("A"), item("T", "file", "A", true), item("B", "file", "A")}, "c1", true,
                          json::array({{{"kind", "file"}, {"id", "gone"}}})));
    route("/api/vault/changes?cursor=c1&limit=500", page({item("C")}, "c2"));

    auto first = enumerateItems(FileProviderPage::initialPageSortedByName());
    // T and gone are left out of the item list. The next page is c1 and nothing is stored yet,
    // because pages remain.
    EXPECT_EQ(first->itemIdentifiers(), (Strings{"A", "B"}));
    EXPECT_EQ(first->nextPage(), FileProviderPage{"c1"});
    EXPECT_EQ(stored("fp.cursor"), std::nullopt);

    auto last = enumerateItems(*first->nextPage());
    EXPECT_EQ(last->itemIdentifiers(), Strings{"C"});
    EXPECT_EQ(last->calls(), (Strings{"didEnumerateItems", "finishEnumeratingUpToPage"}));
    EXPECT_EQ(last->nextPage(), std::nullopt);
    // Only the final page's cursor is stored.
    EXPECT_EQ(stored("fp.cursor"), "c2");
}

TEST_F(WorkingSetEnumeratorTest, TheLastItemPageStoresItsCursorBeforeItTellsTheEnd) {
    // The system asks for the current anchor as soon as an item pass ends.
    struct AnchorAtTheEnd : test::RecordingEnumerationObserver {
        std::optional<std::string> anchor;
        // Reading the stored cursor inside the end callback shows whether it was written before
        // the end was reported.
        void finishEnumeratingUpToPage(std::optional<FileProviderPage> next) override {
            anchor = tovik::AppConfig::shared()->stringForKey("fp.cursor");
            RecordingEnumerationObserver::finishEnumeratingUpToPage(std::move(next));
        }
    };
    route(firstPage, page({item("A")}, "c1"));
    tovik::AppConfig::shared()->removeObjectForKey("fp.cursor");
    auto observer = std::make_shared<AnchorAtTheEnd>();
    WorkingSetEnumerator().enumerateItemsForObserver(observer, FileProviderPage::initialPageSortedByName());
    ASSERT_TRUE(observer->waitUntilFinished());
    EXPECT_EQ(observer->nextPage(), std::nullopt);
    EXPECT_EQ(observer->anchor, "c1");
}

TEST_F(WorkingSetEnumeratorTest, ItemPassHandsAnExpiredCursorOnUnchanged) {
    // On an item pass a 410 reaches the observer as the raw APIError, unmapped.
    route("/api/vault/changes?cursor=old&limit=500", test::Reply{410});
    auto observer = enumerateItems(FileProviderPage{"old"});
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingWithError"});
    EXPECT_THROW(std::rethrow_exception(observer->error()), tovik::APIError);
}

// On a change pass a 410 becomes syncAnchorExpired. The stored cursor and both dirty lists stay as
// they were, and only the changes request is made.
TEST_F(WorkingSetEnumeratorTest, AnExpiredCursorDrainsNothing) {
    store("fp.cursor", "c0");
    store("sync.dirty", Strings{"A"});
    store("share.dirty", Strings{"B"});
    route("/api/vault/changes?cursor=c0&limit=500", test::Reply{410, "whatever"});

    auto observer = enumerateChanges();
    EXPECT_EQ(observer->calls(), Strings{"finishEnumeratingWithError"});
    EXPECT_EQ(observer->fileProviderError(),
              platform::FileProviderError(platform::FileProviderError::Code::syncAnchorExpired));
    EXPECT_EQ(stored("fp.cursor"), "c0");
    EXPECT_EQ(stored("sync.dirty"), json(Strings{"A"}));
    EXPECT_EQ(stored("share.dirty"), json(Strings{"B"}));
    EXPECT_EQ(targets().size(), 1u);
}

TEST_F(WorkingSetEnumeratorTest, OtherChangeRequestFailuresAreMapped) {
    // A 401 from the feed becomes notAuthenticated.
    route("/api/vault/changes?cursor=c0&limit=500", test::Reply{401});
    auto observer = enumerateChanges();
    EXPECT_EQ(observer->fileProviderError(),
              platform::FileProviderError(platform::FileProviderError::Code::notAuthenticated));
}

// A dirty root is reported alone in a first batch. The top-level listing then names A and B. A is
// already in the feed, so only B is fetched by id. The pass drains sync.dirty and stores c1.
TEST_F(WorkingSetEnumeratorTest, ADirtyRootIsReportedFirstAndItsFilesAreRefetched) {
    store("sync.dirty", Strings{"root"});
    route("/api/vault/changes?cursor=c0&limit=500", page({item("A", "file")}, "c1"));
    route("/api/vault/files", fileList({"A", "B"}, std::nullopt));
    route("/api/vault/items/B", item("B", "file"));

    auto observer = enumerateChanges();
    EXPECT_EQ(observer->calls(),
              (Strings{"didUpdateItems", "didUpdateItems", "finishEnumeratingChangesUpToSyncAnchor"}));
    EXPECT_EQ(observer->updatedIdentifiers(), (std::vector<Strings>{{root}, {"A", "B"}}));
    EXPECT_EQ(targets(),
              (Strings{"/api/vault/changes?cursor=c0&limit=500", "/api/vault/files", "/api/vault/items/B"}));
    EXPECT_EQ(stored("sync.dirty"), std::nullopt);
    EXPECT_EQ(stored("fp.cursor"), "c1");
}

// F is in the feed, so only its listing is fetched, followed by its file x. G sits in both lists
// yet is fetched once and then listed. S, from share.dirty alone, is fetched but not listed. All
// four updates arrive in one batch.
TEST_F(WorkingSetEnumeratorTest, RefetchesOnlyWhatThePassDoesNotHold) {
    store("sync.dirty", Strings{"F", "G"});
    store("share.dirty", Strings{"G", "S"});
    route("/api/vault/changes?cursor=c0&limit=500", page({item("F")}, "c1"));
    route("/api/vault/files?folder_id=F", fileList({"x"}, "F"));
    route("/api/vault/files?folder_id=G", fileList({}, "G"));
    route("/api/vault/items/x", item("x", "file", "F"));
    route("/api/vault/items/G", item("G"));
    route("/api/vault/items/S", item("S"));

    auto observer = enumerateChanges();
    EXPECT_EQ(observer->updatedIdentifiers(), (std::vector<Strings>{{"F", "x", "G", "S"}}));
    EXPECT_EQ(targets(), (Strings{"/api/vault/changes?cursor=c0&limit=500", "/api/vault/files?folder_id=F",
                                  "/api/vault/items/x", "/api/vault/items/G", "/api/vault/files?folder_id=G",
                                  "/api/vault/items/S"}));
    EXPECT_EQ(stored("share.dirty"), std::nullopt);
}

TEST_F(WorkingSetEnumeratorTest, TrashedRefetchesCountOnlyForKeepChanges) {
    store("sync.dirty", Strings{"K"});
    store("share.dirty", Strings{"S"});
    route("/api/vault/changes?cursor=c0&limit=500", page({}, "c1"));
    route("/api/vault/files?folder_id=K", fileList({}, "K"));
    route("/api/vault/items/K", item("K", "folder", std::nullopt, true));
    route("/api/vault/items/S", item("S", "folder", std::nullopt, true));

    auto observer = enumerateChanges();
    EXPECT_EQ(observer->updatedIdentifiers(), std::vector<Strings>{{"K"}});
    EXPECT_TRUE(observer->deletionBatches().empty());
}

// A is reported although its listing fails. B has no item route, and its listed file y answers
// unparsable JSON, so both are skipped. C's 404 is tried once. The pass still ends at c1 and
// drains sync.dirty.
TEST_F(WorkingSetEnumeratorTest, FailedRefetchesAreSkipped) {
    store("sync.dirty", Strings{"A", "B"});
    store("share.dirty", Strings{"C"});
    route("/api/vault/changes?cursor=c0&limit=500", page({}, "c1"));
    route("/api/vault/items/A", item("A"));
    route("/api/vault/files?folder_id=A", test::Reply{500});
    route("/api/vault/files?folder_id=B", fileList({"y"}, "B"));
    route("/api/vault/items/y", test::Reply{200, "not json"});

    auto observer = enumerateChanges();
    EXPECT_EQ(observer->updatedIdentifiers(), std::vector<Strings>{{"A"}});
    EXPECT_EQ(observer->anchor(), FileProviderSyncAnchor{"c1"});
    EXPECT_EQ(requestsTo("/api/vault/items/C"), 1);
    EXPECT_EQ(stored("sync.dirty"), std::nullopt);
}

TEST_F(WorkingSetEnumeratorTest, TrashedAndDeletedItemsAreDeletions) {
    route(firstPage, page({item("T1", "file", "A", true), item("T2", "folder", std::nullopt, true)}, "c1",
                          false, json::array({{{"kind", "folder"}, {"id", "D"}}})));
    // An empty anchor fetches the first page. Trashed items and deleted records form one deletion
    // batch in feed order.
    auto observer = enumerateChanges({""});
    EXPECT_EQ(observer->calls(),
              (Strings{"didDeleteItemsWithIdentifiers", "finishEnumeratingChangesUpToSyncAnchor"}));
    EXPECT_EQ(observer->deletionBatches(), (std::vector<Strings>{{"T1", "T2", "D"}}));
}

// With has_more set, the observer gets anchor c1 and moreComing. The stored cursor stays c0, yet
// share.dirty is drained, and A, held by the feed, is not refetched.
TEST_F(WorkingSetEnumeratorTest, MoreComingLeavesTheStoredCursorButDrainsTheLists) {
    store("fp.cursor", "c0");
    store("share.dirty", Strings{"A"});
    route("/api/vault/changes?cursor=c0&limit=500", page({item("A")}, "c1", true));
    auto observer = enumerateChanges();
    EXPECT_EQ(observer->anchor(), FileProviderSyncAnchor{"c1"});
    EXPECT_TRUE(observer->moreComing());
    EXPECT_EQ(stored("fp.cursor"), "c0");
    EXPECT_EQ(stored("share.dirty"), std::nullopt);
    EXPECT_EQ(requestsTo("/api/vault/items/A"), 0);
}

TEST_F(WorkingSetEnumeratorTest, TheCurrentAnchorIsTheStoredCursor) {
    auto current = [] {
        // Starting from "unset" shows whether the handler ran at all. Reading the anchor right
        // after the call requires the handler to run synchronously.
        std::optional<FileProviderSyncAnchor> anchor{{"unset"}};
        WorkingSetEnumerator().currentSyncAnchorWithCompletionHandler([&](auto a) { anchor = a; });
        return anchor;
    };
    // No stored cursor gives nullopt, while an empty stored string still gives an anchor.
    EXPECT_EQ(current(), std::nullopt);
    store("fp.cursor", "");
    EXPECT_EQ(current(), FileProviderSyncAnchor{""});
    store("fp.cursor", "c5");
    EXPECT_EQ(current(), FileProviderSyncAnchor{"c5"});
}

} // namespace
} // namespace pandrel
