/*
 * Checks the extension's item lookups, content fetches, deletes and choice of enumerator against a
 * recording HTTP server. It looks both at what reaches the system's completion handlers and at
 * which requests were sent. The fixture's helpers start a call, wait on the shared slot its
 * handler fills, and read back the recorded requests. serveFile routes the lookup, download-link
 * and blob paths, so a fetch goes through those three requests in order. Fetched contents land in
 * the domain's downloads folder, which several tests list to show that a failed fetch leaves
 * nothing behind.
 */
#include "fileprovider/ContentDownload.h"
#include "fileprovider/FolderEnumerator.h"
#include "fileprovider/WorkingSetEnumerator.h"
#include "kit/client/APIError.h"
#include "tests/fileprovider/ExtensionTest.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pandrel::test {
namespace {

using Code = platform::FileProviderError::Code;
using Item = platform::FileProviderReplicatedExtension::Item;

// What one item lookup answered: an item, or an empty item together with the error.
struct Lookup {
    Item item;
    std::exception_ptr error;
};

class FileProviderExtensionTest : public ExtensionTest {
protected:
    // Returns the slot without waiting on it, so a test can check how many answers had already
    // arrived when the call returned.
    std::shared_ptr<Awaited<Lookup>> lookUp(const std::string& id) {
        auto answer = std::make_shared<Awaited<Lookup>>();
        extension.itemForIdentifier(id, {}, [answer](Item item, std::exception_ptr e) {
            answer->set({item, e});
        });
        return answer;
    }

    // The service of one file "f1" of `size` bytes (the body's by default), whose contents are
    // answered with `status` and `body`.
    void serveFile(int status, const std::string& body, std::optional<std::size_t> size = std::nullopt) {
        // The size defaults to the body's length, so a test passing only a body gets a record
        // whose size matches its contents; `status` applies only to the blob request, never to the
        // lookup or the download link.
        server.handle([=](const RecordedRequest& r) {
            if (r.path.starts_with("/api/vault/items/"))
                return Reply{200, itemJSON("f1", "file", "a.txt", size.value_or(body.size()))};
            if (r.path.ends_with("/download"))
                return Reply{200, R"({"download_url":"/blob/f1"})"};
            return Reply{status, body, {}, "application/octet-stream"};
        });
    }

    // Lists every entry in the domain's downloads folder, where a fetch writes its file.
    static std::vector<std::filesystem::path> downloads() {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(ContentDownload::directory("vault")))
            out.push_back(entry.path());
        return out;
    }
};

// The root is built without the service: one answer is already in the slot when the call returns,
// and the server recorded no request.
TEST_F(FileProviderExtensionTest, TheRootIsAnsweredBeforeTheCallReturnsWithoutARequest) {
    auto answer = lookUp(platform::FileProviderRootContainerItemIdentifier);
    ASSERT_EQ(answer->count(), 1u);
    EXPECT_EQ(answer->wait().item->itemIdentifier(), platform::FileProviderRootContainerItemIdentifier);
    EXPECT_EQ(answer->wait().item->filename(), "Pandrel");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FileProviderExtensionTest, AnItemIsLookedUpWithTheStoredToken) {
    server.reply(200, itemJSON("f 1", "folder", "Docs"));
    auto found = lookUp("f 1")->wait();
    ASSERT_TRUE(found.item);
    EXPECT_EQ(found.item->filename(), "Docs");
    // The space in the id is percent-encoded into the request target.
    EXPECT_EQ(server.last().target, "/api/vault/items/f%201");
    // The token the fixture stored goes out as a bearer header.
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok");
}

// 401, 404 and 409 each map to a file-provider code. 500 has no mapping and reaches the system as
// the client's own APIError.
TEST_F(FileProviderExtensionTest, ServiceErrorsReachTheSystemMapped) {
    struct Case {
        int status;
        std::optional<Code> code; // nullopt: the client's error unchanged
    };
    for (const auto& c : std::vector<Case>{{401, Code::notAuthenticated},
                                           {404, Code::noSuchItem},
                                           {409, Code::filenameCollision},
                                           {500, std::nullopt}}) {
        // Names the status in any failure message, since every case runs the same checks.
        SCOPED_TRACE(c.status);
        server.reply(c.status, R"({"error":"no"})");
        auto found = lookUp("f1")->wait();
        EXPECT_FALSE(found.item);
        if (c.code)
            EXPECT_EQ(codeOf(found.error), static_cast<std::int64_t>(*c.code));
        else
            EXPECT_THROW(std::rethrow_exception(found.error), tovik::APIError);
    }
}

TEST_F(FileProviderExtensionTest, AnUnreachableServerIsServerUnreachable) {
    // The server goes out of scope before the lookup, so the configured address no longer answers,
    // and that connection failure is expected as serverUnreachable.
    std::optional<platform::URL> closed;
    {
        RecordingServer gone;
        closed = gone.url();
    }
    tovik::AppConfig::setServer(*closed);
    EXPECT_EQ(codeOf(lookUp("f1")->wait().error), static_cast<std::int64_t>(Code::serverUnreachable));
}

TEST_F(FileProviderExtensionTest, FetchDownloadsThePlainLinkIntoTheDownloadsFolder) {
    serveFile(200, "contents");
    std::shared_ptr<platform::Progress> progress;
    auto fetched = fetch("f1", &progress);

    ASSERT_FALSE(fetched.error);
    ASSERT_TRUE(fetched.file && fetched.item);
    EXPECT_EQ(fetched.item->itemIdentifier(), "f1");
    // Progress counts 100 units for the whole transfer however many bytes the file has, and it
    // ends complete.
    EXPECT_EQ(progress->totalUnitCount(), 100);
    EXPECT_EQ(progress->completedUnitCount(), 100);
    // The file is written directly into this domain's downloads folder.
    EXPECT_EQ(fetched.file->filePath().parent_path(), ContentDownload::directory("vault"));
    std::stringstream bytes;
    bytes << std::ifstream(fetched.file->filePath()).rdbuf();
    EXPECT_EQ(bytes.str(), "contents");
    // Lookup, then the request for a download link, then the blob at that link, in that order.
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /api/vault/items/f1",
                                                   "POST /api/vault/files/f1/download", "GET /blob/f1"}));
    auto blob = server.last();
    // The blob link is fetched plain: neither the bearer token nor the client's User-Agent goes
    // with it.
    EXPECT_FALSE(blob.header("Authorization"));
    EXPECT_FALSE(blob.header("User-Agent"));
}

// The item's size bounds its contents. Contents larger than the record are the file's newer
// version, or a server that does not send what it says: the item is looked up once more, and its
// contents fetched again. So are those of a record without a size (it reads 0); when the record
// still has none, only the free space bounds them.
TEST_F(FileProviderExtensionTest, ContentsLargerThanTheItemAreFetchedOnceMoreAsTheItemIsNow) {
    // Each case scripts the record's size per lookup and the body per download, then states what
    // should be handed over and how many lookups it takes.
    struct Case {
        std::string name;
        std::vector<std::optional<std::size_t>> sizes; // of the record, lookup after lookup
        std::vector<std::string> bodies;               // download after download
        std::optional<std::string> contents;           // handed over; none: the fetch fails
        std::optional<std::size_t> itemSize;           // of the item handed over
        std::size_t lookups;
    };
    // Three bodies sized around a record of 1,000 bytes: one byte under it, equal to it, and twice
    // it.
    const std::string small(999, 's'), large(1000, 'l'), larger(2000, 'L');
    std::vector<Case> cases = {
        {"as large as the record", {1000}, {large}, large, 1000, 1},
        {"a record without a size", {std::nullopt}, {large}, large, 0, 2},
        {"a record of size 0", {0}, {large}, large, 0, 2},
        {"a record of size 0, then of its size", {0, 1000}, {large}, large, 1000, 2},
        {"a record of size 0, then smaller", {0, 999}, {large}, std::nullopt, std::nullopt, 2},
        {"an empty file", {0}, {""}, "", 0, 1},
        {"replaced by a larger version", {999, 1000}, {large, large}, large, 1000, 2},
        {"larger than the record twice", {999, 1000}, {large, larger}, std::nullopt, std::nullopt, 2},
        {"larger than the record that did not change", {999}, {large, large}, std::nullopt, std::nullopt, 2},
        {"smaller than the record", {1000}, {small}, small, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t lookups = 0, blobs = 0;
        server.handle([&](const RecordedRequest& r) {
            if (r.path.starts_with("/api/vault/items/")) {
                // The index stops at the last entry, so a one-entry list answers every lookup
                // alike; `lookups` counts the requests actually made.
                auto size = c.sizes[std::min(lookups++, c.sizes.size() - 1)];
                auto json = nlohmann::json::parse(itemJSON("f1", "file", "a.txt", size.value_or(0)));
                // The content version is the number of lookups so far, so the handed-over item's
                // version shows which lookup it came from.
                json["content_version"] = std::to_string(lookups);
                // Dropping the field models a record without a size, which the extension reads as
                // 0.
                if (!size)
                    json.erase("size");
                return Reply{200, json.dump()};
            }
            if (r.path.ends_with("/download"))
                return Reply{200, R"({"download_url":"/blob/f1"})"};
            return Reply{
                200, c.bodies[std::min(blobs++, c.bodies.size() - 1)], {}, "application/octet-stream"};
        });
        std::shared_ptr<platform::Progress> progress;
        auto fetched = fetch("f1", &progress);
        // Identity encoding keeps the bytes received equal to the bytes counted against the
        // record's size.
        EXPECT_EQ(server.last().header("Accept-Encoding"), "identity");
        if (!c.contents) {
            EXPECT_FALSE(fetched.file);
            EXPECT_THROW(std::rethrow_exception(fetched.error), ContentDownload::LargerThanItem);
            // A refused fetch reports no progress and leaves no file in the downloads folder.
            EXPECT_EQ(progress->completedUnitCount(), 0);
            EXPECT_TRUE(downloads().empty());
            EXPECT_EQ(lookups, c.lookups); // once more, and no further
            continue;
        }
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_FALSE(fetched.error);
        if (!fetched.file || !fetched.item) {
            ADD_FAILURE() << "nothing was handed over";
            continue;
        }
        std::stringstream bytes;
        bytes << std::ifstream(fetched.file->filePath()).rdbuf();
        EXPECT_EQ(bytes.str(), *c.contents);
        EXPECT_EQ(fetched.item->documentSize(), static_cast<std::int64_t>(*c.itemSize));
        EXPECT_EQ(fetched.item->itemVersion()->contentVersion, std::to_string(lookups));
        // Removing the handed-over file keeps the folder empty for the later cases that check
        // downloads().
        std::filesystem::remove(fetched.file->filePath());
    }
}

// A plain file put where the downloads folder belongs makes the local file impossible to create.
// That surfaces as std::system_error, not as a mapped code.
TEST_F(FileProviderExtensionTest, ALocalFileThatCannotBeMadeIsAFileError) {
    const auto folder = ContentDownload::directory("vault");
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    serveFile(200, "contents");
    auto fetched = fetch("f1");
    EXPECT_FALSE(fetched.file);
    EXPECT_THROW(std::rethrow_exception(fetched.error), std::system_error);
}

// Even an id with parent-directory steps gives a file directly in the downloads folder whose name
// does not contain the id.
TEST_F(FileProviderExtensionTest, AnIdNeverBecomesPartOfThePathOfTheContents) {
    serveFile(200, "x");
    auto fetched = fetch("../../escape");
    ASSERT_TRUE(fetched.file);
    EXPECT_EQ(fetched.file->filePath().parent_path(), ContentDownload::directory("vault"));
    EXPECT_EQ(fetched.file->filePath().filename().string().find("escape"), std::string::npos);
}

// A failing blob response is never written out. 404 maps to noSuchItem; 403 and 500 arrive as an
// APIError with a generic message holding the status, for example "Something went wrong (403).".
TEST_F(FileProviderExtensionTest, AnErrorPageIsNeverHandedOverAsContents) {
    struct Case {
        int status;
        std::optional<Code> code;
    };
    for (const auto& c :
         std::vector<Case>{{404, Code::noSuchItem}, {403, std::nullopt}, {500, std::nullopt}}) {
        SCOPED_TRACE(c.status);
        // Only the blob request fails; the lookup and the link succeed, so the failure is the
        // download's own.
        serveFile(c.status, "<html>error</html>");
        std::shared_ptr<platform::Progress> progress;
        auto fetched = fetch("f1", &progress);

        EXPECT_FALSE(fetched.file);
        EXPECT_FALSE(fetched.item);
        EXPECT_EQ(progress->completedUnitCount(), 0);
        EXPECT_TRUE(downloads().empty());
        if (c.code) {
            EXPECT_EQ(codeOf(fetched.error), static_cast<std::int64_t>(*c.code));
            continue;
        }
        try {
            std::rethrow_exception(fetched.error);
        } catch (const tovik::APIError& e) {
            EXPECT_EQ(e, tovik::APIError::server(c.status,
                                                 "Something went wrong (" + std::to_string(c.status) + ")."));
        }
    }
}

TEST_F(FileProviderExtensionTest, AnUnreachableDownloadIsServerUnreachable) {
    // The lookup and the link succeed, but the link points to an address that does not answer; the
    // failure is expected as serverUnreachable, with no partial file left.
    server.handle([](const RecordedRequest& r) {
        if (r.path.ends_with("/download"))
            return Reply{200, R"({"download_url":"http://127.0.0.1:1/blob/f1"})"};
        return Reply{200, itemJSON("f1")};
    });
    auto fetched = fetch("f1");
    EXPECT_EQ(codeOf(fetched.error), static_cast<std::int64_t>(Code::serverUnreachable));
    EXPECT_TRUE(downloads().empty());
}

// Delete first looks the item up to choose the folders or files endpoint. A 404 at either step
// counts as done. 401 stops after the lookup as notAuthenticated, and 409 at the delete maps to
// filenameCollision.
TEST_F(FileProviderExtensionTest, DeleteUsesTheEndpointOfTheKindAndTakesNotFoundAsDone) {
    struct Case {
        std::string name;
        std::vector<Reply> replies;
        std::vector<std::string> targets;
        std::optional<Code> code; // of the answer; none: success
    };
    const std::vector<Case> cases = {
        {"folder",
         {{200, itemJSON("x", "folder")}, {204}},
         {"GET /api/vault/items/x", "DELETE /api/vault/folders/x"},
         std::nullopt},
        {"file",
         {{200, itemJSON("x")}, {204}},
         {"GET /api/vault/items/x", "DELETE /api/vault/files/x"},
         std::nullopt},
        {"gone at the lookup", {{404}}, {"GET /api/vault/items/x"}, std::nullopt},
        {"gone at the delete",
         {{200, itemJSON("x")}, {404}},
         {"GET /api/vault/items/x", "DELETE /api/vault/files/x"},
         std::nullopt},
        {"signed out", {{401}}, {"GET /api/vault/items/x"}, Code::notAuthenticated},
        {"in use",
         {{200, itemJSON("x")}, {409}},
         {"GET /api/vault/items/x", "DELETE /api/vault/files/x"},
         Code::filenameCollision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps queued replies and recorded requests from leaking from one
        // case into the next.
        RecordingServer service;
        tovik::AppConfig::setServer(service.url());
        // Replies are queued in the order the requests are expected to arrive.
        for (const auto& r : c.replies)
            service.reply(r);
        auto error = remove("x");
        // A code is expected only for the failing cases; success must carry no error at all.
        EXPECT_EQ(codeOf(error), c.code ? std::optional(static_cast<std::int64_t>(*c.code)) : std::nullopt);
        EXPECT_EQ(!error, !c.code);
        std::vector<std::string> sent;
        for (const auto& r : service.requests())
            sent.push_back(r.method + " " + r.target);
        EXPECT_EQ(sent, c.targets);
    }
}

// The working set gets a WorkingSetEnumerator, the root a FolderEnumerator with no folder id, and
// any other id one for that id. Asking for the trash throws noSuchItem instead of returning an
// enumerator.
TEST_F(FileProviderExtensionTest, EachContainerHasItsEnumeratorButTheTrash) {
    auto enumerator = [&](const std::string& container) {
        return extension.enumeratorForContainerItemIdentifier(container, {});
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<WorkingSetEnumerator>(
        enumerator(platform::FileProviderWorkingSetContainerItemIdentifier)));
    auto root = std::dynamic_pointer_cast<FolderEnumerator>(
        enumerator(platform::FileProviderRootContainerItemIdentifier));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->folderId(), std::nullopt);
    auto folder = std::dynamic_pointer_cast<FolderEnumerator>(enumerator("F1"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->folderId(), "F1");
    try {
        enumerator(platform::FileProviderTrashContainerItemIdentifier);
        ADD_FAILURE() << "the trash has an enumerator";
    } catch (const platform::FileProviderError& e) {
        EXPECT_TRUE(e.is(Code::noSuchItem));
    }
}

} // namespace
} // namespace pandrel::test
