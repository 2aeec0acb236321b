/*
 * Drives the extension's create and modify paths against a scripted service and checks the
 * requests it sends, the errors it answers with, the creation records it hands the system and the
 * progress it reports. The fixture's handler fakes folder creation, upload opening, the tus create
 * and PATCH steps, completion and item lookups. The fields `serviceName`, `serviceTrashed` and
 * `holder` let a test steer what lookups and upload openings answer. Several tests swap in their
 * own handler. Each test reads the recorded request list, mostly only the part after its own
 * `before` count. The conflict-name test runs without the fixture.
 */
#include "tests/fileprovider/ExtensionTest.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <thread>

namespace pandrel::test {
namespace {

using Code = platform::FileProviderError::Code;
using Fields = platform::FileProviderItemFields;
using platform::UTType;
using Item = platform::FileProviderReplicatedExtension::Item;

using Answer = ExtensionCalls::Changed;

// The answer that opens an upload, which makes or replaces the file `fileId`.
std::string opened(const std::string& fileId) {
    // Announces upload "U1" with the tus endpoint "api/tus" and exactly one file entry, so the
    // extension's tus create goes to "/api/tus" and the announced id is whatever `fileId` is.
    return R"({"vault_upload_id":"U1","tus_endpoint":"api/tus","upload_token":"t","files":[{"file_id":")" +
           fileId + R"(","filename":"a.txt","size":0}]})";
}

// A service that creates folders and takes uploads whole, and the extension's answers.
class FileProviderExtensionChangesTest : public ExtensionTest {
protected:
    // Set by the `onProgress` callback and read by `current()` from inside the request handler, so
    // it is held as an atomic pointer.
    std::atomic<platform::Progress*> progress{nullptr};
    // Off by default, so only the progress test fills `seen`.
    std::atomic<bool> watchProgress = false;
    std::vector<std::int64_t> seen; // with watchProgress: the progress at each request from the first PATCH
    // Every item the service holds is a file at the top, at content version "1", of this name.
    std::string serviceName = "a.txt";
    // Written into the "trashed" field of every item lookup answer.
    bool serviceTrashed = false;
    // The file of the uploaded name, which an upload with "on_conflict" "version" replaces; a new
    // file "n1" when empty, which exists once its upload is completed.
    std::string holder = "x";
    // Cleared at each upload opening and set by any completion, so a lookup of "n1" fails until
    // that upload completes.
    std::atomic<bool> newFileMade = false;

    // The base setup runs first; then the progress hook is installed and the handler is replaced.
    void SetUp() override {
        ExtensionTest::SetUp();
        onProgress = [this](platform::Progress* p) { progress = p; };
        server.handle([this](const RecordedRequest& r) {
            // Progress is sampled before the reply is chosen, so each entry in `seen` is what the
            // extension reported when that request arrived. A two-PATCH upload followed by
            // completion and lookup gives four entries.
            bool watched = r.method == "PATCH" || r.path.ends_with("/complete") ||
                           r.path.starts_with("/api/vault/items/");
            if (watchProgress && watched)
                seen.push_back(current());
            if (r.path == "/api/vault/folders")
                return Reply{200, R"({"id":"d1","name":"F","created_at":"2024-01-01T00:00:00Z"})"};
            if (r.path == "/api/vault/upload") {
                // The announced id is `holder` only for a versioned upload while `holder` is
                // non-empty. For example, `holder` "y" makes a versioned upload announce "y", and
                // a duplicate upload always announces "n1".
                const bool version = r.body.find(R"("on_conflict":"version")") != std::string::npos;
                newFileMade = false;
                return Reply{200, opened(version && !holder.empty() ? holder : "n1")};
            }
            // No return here: the completion falls through to the final `{}` 200 reply.
            if (r.path.ends_with("/complete"))
                newFileMade = true;
            // Before its upload completes, a lookup of the new file gets 404.
            if (r.path == "/api/vault/items/n1" && !newFileMade)
                return Reply{404, R"({"error":"no such item"})"};
            if (r.path == "/api/tus")
                return Reply{201, "", {{"Location", "/files/1"}}};
            if (r.method == "PATCH") {
                // Echoes the new offset as the old offset plus the body length. A missing header
                // counts as 0, so a first 3-byte PATCH is answered with "3".
                long offset = std::stol(r.header("Upload-Offset").value_or("0"));
                return Reply{204, "", {{"Upload-Offset", std::to_string(offset + long(r.body.size()))}}};
            }
            if (r.path.starts_with("/api/vault/items/")) {
                // The item id is the last path segment. The base item comes from `itemJSON`, and
                // then name and trash state are overwritten from the fixture fields.
                auto item = nlohmann::json::parse(itemJSON(r.path.substr(r.path.rfind('/') + 1)));
                item["name"] = serviceName;
                item["trashed"] = serviceTrashed;
                return Reply{200, item.dump()};
            }
            return Reply{200, "{}"};
        });
    }

    // The progress of the call under way, once the call has returned it.
    std::int64_t current() const {
        // Waits up to about one second, in 1 ms steps, for the callback to deliver a progress
        // object. It gives -1 if none arrived.
        for (int i = 0; i < 1000 && !progress.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return progress.load() ? progress.load()->completedUnitCount() : -1;
    }

    // What the extension hands the system for a create under way: its record and the file's id.
    using Recorded = std::vector<std::pair<std::string, std::string>>;
    // A request that hands back `creation`, an earlier try's record, and keeps what is recorded.
    static platform::FileProviderRequest recording(const std::string& creation, Recorded& recorded) {
        // Each call builds a fresh request that hands back the given earlier record.
        platform::FileProviderRequest request;
        request.creation = creation;
        // Captures `recorded` by reference, so the vector must outlive the create that uses this
        // request.
        request.recordCreation = [&recorded](const std::string& record, const std::string& item) {
            recorded.emplace_back(record, item);
        };
        return request;
    }

    // The body that opened the last upload.
    std::string uploadBody() const {
        // Keeps the last matching body, or an empty string if no upload was opened.
        std::string body;
        for (const auto& r : server.requests())
            if (r.path == "/api/vault/upload")
                body = r.body;
        return body;
    }
};

// Names the desktop writes for its own use are refused with `excludedFromSync` before any request.
// Near-misses such as "Icon" without the carriage return go through as ordinary folders.
TEST_F(FileProviderExtensionChangesTest, NamesTheDesktopKeepsForItselfAreExcludedAtOnce) {
    struct Case {
        std::string name;
        bool excluded;
    };
    // Every case is a folder, so a name that is not excluded costs exactly the folder POST and the
    // lookup of "d1".
    for (const auto& c : std::vector<Case>{{".DS_Store", true},
                                           {"._report.pdf", true},
                                           {"Icon\r", true},
                                           {".localized", true},
                                           {"Icon", false},
                                           {"notes.DS_Store", false},
                                           {"_report.pdf", false}}) {
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<TemplateItem>();
        item->name = c.name;
        item->type = UTType::folder();
        // The request count is taken per case, because the fixture's server keeps requests across
        // loop turns.
        auto before = server.requests().size();
        auto answer = std::make_shared<Awaited<Answer>>();
        extension.createItemBasedOnTemplate(item, {}, std::nullopt, {}, {},
                                            [answer](Item i, Fields f, bool b, std::exception_ptr e) {
                                                answer->set({i, f, b, e});
                                            });
        if (c.excluded) {
            // Checked without waiting: the completion handler must already have run inside
            // `createItemBasedOnTemplate`.
            ASSERT_EQ(answer->count(), 1u); // before the call returned
            EXPECT_EQ(codeOf(answer->wait().error), static_cast<std::int64_t>(Code::excludedFromSync));
            EXPECT_EQ(server.requests().size(), before);
        } else {
            EXPECT_FALSE(answer->wait().error);
            EXPECT_EQ(server.requests().size(), before + 2);
        }
    }
}

// Missing contents and non-regular types are excluded from sync. A regular file that is empty or
// can't be read is `cannotSynchronize` instead. No case reaches the server.
TEST_F(FileProviderExtensionChangesTest, FilesThatCannotBeUploadedFailWithoutARequest) {
    auto empty = writeFile("empty", "");
    auto full = writeFile("full", "abc");
    struct Case {
        std::string name;
        std::optional<UTType> type;
        std::optional<std::filesystem::path> contents;
        Code code;
    };
    const std::vector<Case> cases = {
        {"no contents", UTType::data(), std::nullopt, Code::excludedFromSync},
        {"no type and no contents", std::nullopt, std::nullopt, Code::excludedFromSync},
        {"symbolic link", UTType::symbolicLink(), full, Code::excludedFromSync},
        {"package", UTType::package(), full, Code::excludedFromSync},
        {"alias", UTType::aliasFile(), full, Code::excludedFromSync},
        {"empty", UTType::data(), empty, Code::cannotSynchronize},
        {"unreadable", UTType::data(), TestHome::root() / "missing", Code::cannotSynchronize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateItem t;
        t.type = c.type;
        auto answer = create(t, c.contents);
        EXPECT_FALSE(answer.item);
        EXPECT_EQ(codeOf(answer.error), static_cast<std::int64_t>(c.code));
    }
    EXPECT_TRUE(server.requests().empty());
}

// Without a parent the folder body holds only the name, and the answer comes from the lookup of
// the id the service returned.
TEST_F(FileProviderExtensionChangesTest, AFolderUnderTheRootIsCreatedWithoutAParent) {
    TemplateItem t;
    t.name = "F";
    t.type = UTType::folder();
    auto answer = create(t, std::nullopt);
    ASSERT_FALSE(answer.error);
    EXPECT_EQ(answer.item->itemIdentifier(), "d1");
    EXPECT_EQ(answer.pending, Fields::none);
    EXPECT_FALSE(answer.fetch);
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/vault/folders", "GET /api/vault/items/d1"}));
    EXPECT_EQ(server.requests().front().body, R"({"name":"F"})");

    // The second create starts at request index 2, because the first one sent a POST and a lookup.
    t.parent = "P1";
    create(t, std::nullopt);
    EXPECT_EQ(server.requests()[2].body, R"({"name":"F","parent_id":"P1"})");
}

// With `holder` cleared, even the versioned upload announces "n1", so both options answer "n1" and
// differ only in the "on_conflict" value of the opening body.
TEST_F(FileProviderExtensionChangesTest, TheMayAlreadyExistOptionUploadsAsANewVersion) {
    auto file = writeFile("a.txt", "abc");
    holder.clear();
    for (bool mayExist : {false, true}) {
        SCOPED_TRACE(mayExist);
        auto options = mayExist ? platform::FileProviderCreateItemOptions::mayAlreadyExist
                                : platform::FileProviderCreateItemOptions::none;
        // The loop's second turn starts after the first turn's requests, so `uploadBody()` reads
        // that turn's opening and `server.last()` its final lookup.
        auto answer = create(TemplateItem{}, file, options);
        ASSERT_FALSE(answer.error);
        EXPECT_EQ(answer.item->itemIdentifier(), "n1");
        EXPECT_NE(uploadBody().find(mayExist ? R"("on_conflict":"version")" : R"("on_conflict":"duplicate")"),
                  std::string::npos);
        EXPECT_EQ(server.last().target, "/api/vault/items/n1");
    }
}

// A retried create with a record of an earlier try first looks up the recorded file "F". It
// answers with "F" only when F is live, untrashed, at the top and named as the create asks.
// Otherwise it starts a fresh upload that answers with "n1".
TEST_F(FileProviderExtensionChangesTest, ACreateTriedAgainFindsTheFileItsEarlierTryMade) {
    auto file = writeFile("a.txt", "abc");
    // The file "F" was made as "a.txt" at the top; the create asks for "a.txt" at the top now.
    const std::string made = R"({"upload":"U0","file":"F","name":"a.txt"})";
    const std::vector<std::string> anew = {"POST /api/vault/upload", "POST /api/tus", "PATCH /files/1",
                                           "POST /api/vault/upload/U1/complete", "GET /api/vault/items/n1"};
    struct Case {
        std::string name;
        std::string record;
        std::vector<Reply> lookUps; // the service's answers about "F", in turn
        int completion = 200;       // its answer to completing "U0"
        std::string answered;       // the item the create answers with
        std::vector<std::string> targets;
    };
    // Builds a lookup answer for "F" with the given name, optional parent and trash state.
    auto fileF = [](const std::string& name, const std::optional<std::string>& folder, bool inTrash = false) {
        auto item = nlohmann::json::parse(itemJSON("F", "file", name));
        if (folder)
            item["parent_id"] = *folder;
        item["trashed"] = inTrash;
        return Reply{200, item.dump()};
    };
    const auto live = fileF("a.txt", std::nullopt);
    const auto trashed = fileF("a.txt", std::nullopt, true);
    const auto gone = Reply{404, R"({"error":"no such item"})"};
    const std::string lookUp = "GET /api/vault/items/F", complete = "POST /api/vault/upload/U0/complete";
    // Appends `b` to a copy of `a`.
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In "sent whole, its completion lost", the first lookup is 404, completing U0 succeeds and
    // the second lookup finds F. In "never sent whole", both lookups fail and the completion gets
    // 400, so the fresh upload follows. Records without a file name lead straight to the fresh
    // upload, with no lookup.
    const std::vector<Case> cases = {
        {"made, its answer lost", made, {live}, 200, "F", {lookUp}},
        {"sent whole, its completion lost", made, {gone, live}, 200, "F", {lookUp, complete, lookUp}},
        {"completed meanwhile", made, {gone, live}, 404, "F", {lookUp, complete, lookUp}},
        {"never sent whole", made, {gone, gone}, 400, "n1", then({lookUp, complete, lookUp}, anew)},
        {"made, then put in the trash", made, {trashed}, 200, "n1", then({lookUp}, anew)},
        {"made, then renamed elsewhere",
         made,
         {fileF("b.txt", std::nullopt)},
         200,
         "n1",
         then({lookUp}, anew)},
        {"made, then moved elsewhere", made, {fileF("a.txt", "D")}, 200, "n1", then({lookUp}, anew)},
        {"made as old.txt in D, then taken where the file is now by an earlier try",
         R"({"upload":"U0","file":"F","name":"old.txt","folder":"D"})",
         {live},
         200,
         "F",
         {lookUp}},
        // Not completed, which could go over that file.
        {"the id of a file of another name",
         made,
         {fileF("Welcome.txt", std::nullopt)},
         200,
         "n1",
         then({lookUp}, anew)},
        {"no record", "", {}, 200, "n1", anew},
        {"a record of something else", "{}", {}, 200, "n1", anew},
        {"a record without the file's name", R"({"upload":"U0","file":"F"})", {}, 200, "n1", anew},
    };
    // Each case gets its own handler, so the queued lookups and the made flag start fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held through `shared_ptr` so the copied handler pops from the same queue across
        // requests. Lookups of F consume the case's replies in order.
        auto lookUps = std::make_shared<std::deque<Reply>>(c.lookUps.begin(), c.lookUps.end());
        auto made = std::make_shared<bool>(false); // the new file "n1"
        // Replaces the fixture's handler. F's lookups and U0's completion follow the case script;
        // everything else mimics a fresh upload that becomes "n1" once U1 completes.
        server.handle([lookUps, made, completion = c.completion](const RecordedRequest& r) {
            if (r.path == "/api/vault/items/F") {
                auto reply = lookUps->front();
                lookUps->pop_front();
                return reply;
            }
            if (r.path == "/api/vault/upload/U0/complete")
                return Reply{completion, "{}"};
            if (r.path == "/api/vault/upload") {
                *made = false;
                return Reply{200, opened("n1")};
            }
            if (r.path == "/api/vault/upload/U1/complete")
                *made = true;
            if (r.path == "/api/vault/items/n1" && !*made)
                return Reply{404, R"({"error":"no such item"})"};
            if (r.path == "/api/tus")
                return Reply{201, "", {{"Location", "/files/1"}}};
            if (r.method == "PATCH")
                return Reply{204, "", {{"Upload-Offset", "3"}}};
            return Reply{200, itemJSON(r.path.substr(r.path.rfind('/') + 1))};
        });
        Recorded recorded;
        auto request = recording(c.record, recorded);
        auto before = server.requests().size();
        // The template is empty, so the name the create asks for is "a.txt" at the top, matching
        // the record `made`.
        auto answer = create(TemplateItem{}, file, {}, nullptr, request);
        ASSERT_FALSE(answer.error);
        EXPECT_EQ(answer.item->itemIdentifier(), c.answered);
        auto all = targets();
        // Only this case's requests are compared, sliced from the count taken before the create.
        EXPECT_EQ(std::vector(all.begin() + static_cast<long>(before), all.end()), c.targets);
        // A new file is recorded before its contents go.
        if (c.answered == "n1")
            EXPECT_EQ(recorded, (Recorded{{R"({"file":"n1","name":"a.txt","upload":"U1"})", "n1"}}));
        else
            EXPECT_TRUE(recorded.empty());
    }
}

// A record callback that throws ends the create right after the upload opening, so no contents are
// sent.
TEST_F(FileProviderExtensionChangesTest, AFailingRecordStopsTheCreateBeforeTheContentsGo) {
    platform::FileProviderRequest request;
    request.recordCreation = [](const std::string&, const std::string&) {
        throw std::runtime_error("the disk is full");
    };
    auto answer = create(TemplateItem{}, writeFile("a.txt", "abc"), {}, nullptr, request);
    EXPECT_TRUE(answer.error);
    // Only the opening went out: no tus create, PATCH or completion.
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/vault/upload"}));
}

// Only an upload that may go over a file of its name looks the announced id up, and records nothing
// when that file exists: a later try sends the contents again. A new file's id goes to the system,
// which refuses one it knows.
TEST_F(FileProviderExtensionChangesTest, OnlyAnUploadThatMayGoOverAFileLooksItsIdUp) {
    // Every upload announces "x", and every other GET answers an item "x". A new file and a
    // replaced one therefore look the same to the extension.
    auto file = writeFile("a.txt", "abc");
    const std::vector<std::string> sent = {"POST /api/vault/upload", "POST /api/tus", "PATCH /files/1",
                                           "POST /api/vault/upload/U1/complete", "GET /api/vault/items/x"};
    // A service that names its file "x" for every upload, new or not.
    server.handle([](const RecordedRequest& r) {
        if (r.path == "/api/vault/upload")
            return Reply{200, opened("x")};
        if (r.path == "/api/tus")
            return Reply{201, "", {{"Location", "/files/1"}}};
        if (r.method == "PATCH")
            return Reply{204, "", {{"Upload-Offset", "3"}}};
        return Reply{200, itemJSON("x")};
    });
    struct Case {
        std::string name;
        platform::FileProviderCreateItemOptions options;
        std::vector<std::string> targets;
        Recorded recorded;
    };
    // The may-exist flow adds a lookup of the announced id right after the upload opening and
    // before the tus create.
    auto lookedUp = sent;
    // Inserted at index 1, between the upload opening and the tus create.
    lookedUp.insert(lookedUp.begin() + 1, "GET /api/vault/items/x");
    const std::vector<Case> cases = {
        {"a new file", {}, sent, {{R"({"file":"x","name":"a.txt","upload":"U1"})", "x"}}},
        {"one that may exist",
         platform::FileProviderCreateItemOptions::mayAlreadyExist,
         lookedUp,
         {{"", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded;
        auto request = recording("", recorded);
        auto before = server.requests().size();
        // A new file's case expects the full record with id "x"; the may-exist case expects a
        // single entry with an empty record beside id "x".
        auto answer = create(TemplateItem{}, file, c.options, nullptr, request);
        ASSERT_FALSE(answer.error);
        EXPECT_EQ(answer.item->itemIdentifier(), "x");
        auto all = targets();
        EXPECT_EQ(std::vector(all.begin() + static_cast<long>(before), all.end()), c.targets);
        EXPECT_EQ(recorded, c.recorded);
    }
}

// Progress reaches 99 once every byte is sent and the completion is under way. It reads 100 only
// at the final lookup, and the finished progress object holds 100.
TEST_F(FileProviderExtensionChangesTest, UploadProgressStaysBelowAHundredUntilTheUploadReturns) {
    // At this size this fixture sees two PATCH requests, giving the first two entries of `seen`.
    auto file = writeFile("big.bin", std::string(12'000'000, 'x'));
    watchProgress = true;
    std::shared_ptr<platform::Progress> p;
    auto answer = create(TemplateItem{}, file, {}, &p);
    ASSERT_FALSE(answer.error);
    // First PATCH, second PATCH, completion, lookup.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 69, 99, 100}));
    EXPECT_EQ(p->completedUnitCount(), 100);
    // With all 12,000,000 bytes of this file counted, the percent is 99, not 100.
    EXPECT_EQ(FileProviderExtension::uploadPercent(12'000'000, file), 99);
    // For a path that can't be read, 5 bytes sent also gives 99.
    EXPECT_EQ(FileProviderExtension::uploadPercent(5, TestHome::root() / "missing"), 99);
}

// Move, then rename, then a lookup, then the upload, with one final lookup answering. Folders take
// the folder endpoints and never upload. A contents change without a file, or only other fields,
// costs just the final lookup.
TEST_F(FileProviderExtensionChangesTest, AModificationMovesRenamesAndUploadsInThatOrder) {
    auto contents = writeFile("new.txt", "new");
    auto empty = writeFile("empty.txt", "");
    struct Case {
        std::string name;
        bool folder;
        Fields changed;
        std::optional<std::filesystem::path> contents;
        std::vector<std::string> targets;
    };
    const std::string upload = "POST /api/vault/upload";
    const std::string check = "GET /api/vault/items/x";
    // The service reports the name "b.txt", matching the template, so the check before the upload
    // finds the item in place and the upload goes as a new version.
    serviceName = "b.txt";
    // Unlike a create, an emptied file is still uploaded on modification.
    const std::vector<Case> cases = {
        {"file, everything",
         false,
         Fields::parentItemIdentifier | Fields::filename | Fields::contents,
         contents,
         {"POST /api/vault/files/x/move", "POST /api/vault/files/x/rename", check, upload, "POST /api/tus",
          "PATCH /files/1", "POST /api/vault/upload/U1/complete", "GET /api/vault/items/x"}},
        {"folder, everything",
         true,
         Fields::parentItemIdentifier | Fields::filename | Fields::contents,
         contents,
         {"POST /api/vault/folders/x/move", "PUT /api/vault/folders/x", "GET /api/vault/items/x"}},
        {"emptied contents",
         false,
         Fields::filename | Fields::contents,
         empty,
         {"POST /api/vault/files/x/rename", check, upload, "POST /api/tus", "PATCH /files/1",
          "POST /api/vault/upload/U1/complete", "GET /api/vault/items/x"}},
        {"contents without a file", false, Fields::contents, std::nullopt, {"GET /api/vault/items/x"}},
        {"other fields only",
         false,
         Fields::tagData | Fields::contentModificationDate,
         contents,
         {"GET /api/vault/items/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = server.requests().size();
        TemplateItem t;
        t.id = "x";
        t.name = "b.txt";
        // An absent type is handled as a file here.
        t.type = c.folder ? std::optional(UTType::folder()) : std::nullopt;
        std::shared_ptr<platform::Progress> p;
        auto answer = modify(t, c.changed, c.contents, &p);
        ASSERT_FALSE(answer.error);
        EXPECT_EQ(answer.item->itemIdentifier(), "x");
        // Progress ends at 100 in every case, including ones that send nothing but the lookup.
        EXPECT_EQ(p->completedUnitCount(), 100);
        auto all = targets();
        EXPECT_EQ(std::vector(all.begin() + static_cast<long>(before), all.end()), c.targets);
    }
    // Reads the last upload opened, from the "emptied contents" case.
    EXPECT_NE(uploadBody().find(R"("on_conflict":"version")"), std::string::npos);
}

// New contents replace the item in place only when the base matches the service's version "1" or
// is unknown, and the item is still named as before and not trashed. Otherwise the upload goes
// beside it under a conflict name as a duplicate, and the answer asks for a fetch.
TEST_F(FileProviderExtensionChangesTest, NewContentsReplaceOnlyTheItemStillInItsPlace) {
    // The service holds content version "1" of the item; the contents started from `base`.
    auto contents = writeFile("new.txt", "mine");
    const std::vector<std::string> sent = {"POST /api/tus", "PATCH /files/1",
                                           "POST /api/vault/upload/U1/complete", "GET /api/vault/items/x"};
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string check = "GET /api/vault/items/x", open = "POST /api/vault/upload";
    struct Case {
        std::string name;
        std::string base;
        std::string serviceName = "report.final.txt";
        bool trashed = false;
        std::string holder = "x";
        // True when the upload must go beside the item as a conflict-named duplicate, with the
        // answer's fetch flag set.
        bool beside = false;
        std::vector<std::string> targets{};
    };
    // In the last case the versioned opening announces "y" instead of "x", so the extension opens
    // a second upload as a duplicate. That is why the opening appears twice.
    const std::vector<Case> cases = {
        {.name = "base unknown", .base = "", .targets = then({check, open}, sent)},
        {.name = "base still current", .base = "1", .targets = then({check, open}, sent)},
        {.name = "the service moved on", .base = "0", .beside = true, .targets = then({check, open}, sent)},
        {.name = "renamed on the service",
         .base = "1",
         .serviceName = "report.old.txt",
         .beside = true,
         .targets = then({check, open}, sent)},
        {.name = "trashed on the service",
         .base = "1",
         .trashed = true,
         .beside = true,
         .targets = then({check, open}, sent)},
        {.name = "another file took the name after the check",
         .base = "1",
         .holder = "y",
         .beside = true,
         .targets = then({check, open, open}, sent)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serviceName = c.serviceName;
        serviceTrashed = c.trashed;
        holder = c.holder;
        auto before = server.requests().size();
        TemplateItem t;
        t.id = "x";
        t.name = "report.final.txt";
        // The base version comes from the case; the service side is "1".
        auto answer = modify(t, Fields::contents, contents, nullptr, {c.base, "1"});
        ASSERT_FALSE(answer.error);
        EXPECT_EQ(answer.item->itemIdentifier(), "x");
        EXPECT_EQ(answer.fetch, c.beside);
        auto all = targets();
        EXPECT_EQ(std::vector(all.begin() + static_cast<long>(before), all.end()), c.targets);
        // The first file entry of the last upload opened, which is the second opening in the "y"
        // case.
        auto body = nlohmann::json::parse(uploadBody())["files"][0];
        if (c.beside) {
            EXPECT_EQ(body["on_conflict"], "duplicate");
            EXPECT_TRUE(std::string(body["name"]).starts_with("report.final (conflict 2")) << body["name"];
            EXPECT_TRUE(std::string(body["name"]).ends_with(").txt")) << body["name"];
        } else {
            EXPECT_EQ(body["on_conflict"], "version");
            EXPECT_EQ(body["name"], "report.final.txt");
        }
    }
}

// A conflict name puts the stamp before the last extension only, keeps names without an extension
// or with a leading dot whole, and trims the stem so the result fits in 255 bytes.
TEST(ConflictNameTest, KeepsTheExtensionAndFitsAFileName) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t when = 1'797'460'205; // 2026-12-16 22:30:05 UTC
    const std::string stamp = " (conflict 2026-12-16 22-30-05)";
    // The stamp is 31 characters. With ".desktop.txt" the stem keeps 255 − 31 − 4 = 220 'B's, and
    // ".desktop" is cut away as part of the stem.
    const std::string longStem(300, 'B');
    // 223 ASCII bytes plus five two-byte characters make 233 bytes. With the 31-byte stamp that is
    // 264, so 9 bytes must go. Cutting at byte 224 would end on the lead byte 0xC3, so the stem
    // has to stop on a whole character.
    std::string accents(223, 'a');
    for (int i = 0; i < 5; ++i)
        accents += "\xC3\xA9"; // é
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report" + stamp + ".pdf"},
        {"archive.tar.gz", "archive.tar" + stamp + ".gz"},
        {"Makefile", "Makefile" + stamp},
        {".bashrc", ".bashrc" + stamp},
        {longStem + ".desktop.txt", longStem.substr(0, 255 - stamp.size() - 4) + stamp + ".txt"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FileProviderExtension::conflictName(name, when), expected) << name;
    // The name has no extension, so the stamp must end the result.
    auto cut = FileProviderExtension::conflictName(accents, when);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(cut.ends_with(stamp));
    EXPECT_NE(static_cast<unsigned char>(cut[cut.size() - stamp.size() - 1]), 0xC3u); // no half character
}

// Tab and newline in the local path must not stop the bytes from being read and sent by either
// create or modify.
TEST_F(FileProviderExtensionChangesTest, ContentsAtAPathWithControlCharactersAreUploaded) {
    auto file = writeFile("new\tline\n.txt", "abc");
    ASSERT_FALSE(create(TemplateItem{}, file).error);
    TemplateItem t;
    t.id = "x";
    ASSERT_FALSE(modify(t, Fields::contents, file).error);
    std::vector<std::string> patches;
    for (const auto& r : server.requests())
        if (r.method == "PATCH")
            patches.push_back(r.body);
    // One PATCH from the create and one from the modify, each carrying the full contents.
    EXPECT_EQ(patches, (std::vector<std::string>{"abc", "abc"}));
}

// A 400 whose message refuses the name maps to `invalidFileName` for folder creation and for both
// kinds of rename. A 400 reporting the storage limit maps to `insufficientQuota`.
TEST_F(FileProviderExtensionChangesTest, ANameTheServiceRefusesIsAnInvalidNameAndAFullVaultStaysOne) {
    using platform::FileProviderError;
    const std::string refused = R"({"error":"a name cannot hold a slash or a control character"})";
    const std::string full = R"({"error":"Your vault has reached its storage limit."})";
    // Creates a folder and returns only its error.
    auto folder = [this] {
        TemplateItem t;
        t.type = UTType::folder();
        return create(t, std::nullopt).error;
    };
    // A rename-only modification of item "x", as a folder or as a file.
    auto rename = [this](bool isFolder) {
        TemplateItem t;
        t.id = "x";
        t.type = isFolder ? std::optional(UTType::folder()) : std::nullopt;
        return modify(t, Fields::filename, std::nullopt).error;
    };
    struct Case {
        std::string name;
        std::function<std::exception_ptr()> call;
        std::string reply;
        FileProviderError error;
    };
    const std::vector<Case> cases = {
        {"new folder", folder, refused, FileProviderError::invalidFileName()},
        {"file renamed", [&] { return rename(false); }, refused, FileProviderError::invalidFileName()},
        {"folder renamed", [&] { return rename(true); }, refused, FileProviderError::invalidFileName()},
        {"new folder, vault full", folder, full, FileProviderError(Code::insufficientQuota)},
        {"file renamed, vault full", [&] { return rename(false); }, full,
         FileProviderError(Code::insufficientQuota)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every request in this case gets the same 400 reply.
        server.reply(400, c.reply);
        EXPECT_EQ(FileProviderError::from(c.call()), c.error);
    }
}

// With every request answered 404, the move fails first, so no rename or upload follows. The error
// is `noSuchItem` and progress stays at 0.
TEST_F(FileProviderExtensionChangesTest, TheFirstFailingStepEndsTheModification) {
    server.reply(404, R"({"error":"gone"})");
    TemplateItem t;
    t.id = "x";
    std::shared_ptr<platform::Progress> p;
    auto answer = modify(t, Fields::parentItemIdentifier | Fields::filename | Fields::contents,
                         writeFile("new.txt", "new"), &p);
    EXPECT_FALSE(answer.item);
    EXPECT_EQ(codeOf(answer.error), static_cast<std::int64_t>(Code::noSuchItem));
    EXPECT_EQ(p->completedUnitCount(), 0);
    // The move is the only request sent.
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/vault/files/x/move"}));
}

} // namespace
} // namespace pandrel::test
