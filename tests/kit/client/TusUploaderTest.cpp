/*
 * Tests TusUploader, which sends one local file to a TUS endpoint. It first POSTs a creation
 * carrying Upload-Length and encoded metadata. Then it PATCHes chunks starting at whatever
 * Upload-Offset the server last reported, until the offset reaches the file size. Metadata
 * encoding is tested on its own. The other tests use recording servers to script creation and
 * PATCH replies: the rules for following offsets, the reply-body bound, which redirects are
 * followed and where credentials go, and which platform failures come through unchanged.
 */
#include "kit/client/TusUploader.h"

#include "tests/kit/client/ClientTest.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

using pandrel::test::apiErrorOf;
using pandrel::test::RecordedRequest;
using pandrel::test::Reply;
using pandrel::test::TestHome;

class TusUploaderTest : public pandrel::test::ClientTest {
protected:
    TusUploader uploader{api};
    std::vector<std::int64_t> reported;

    // Uploads to the "api/tus/" endpoint and records each progress value, a byte count.
    void upload(const std::filesystem::path& file, const TusUploader::Metadata& metadata = {}) {
        uploader.upload(file, "api/tus/", metadata, [this](std::int64_t n) { reported.push_back(n); });
    }
};

// Pairs come out sorted by key, whatever order they are given in, joined by "," with no space.
// Each value is standard base64 with "=" padding. An empty value leaves the key followed by a
// single space. Arbitrary bytes, not only text, are encoded.
TEST(TusUploaderEncode, ListsKeysInOrderWithPaddedBase64) {
    EXPECT_EQ(TusUploader::encode({}), "");
    EXPECT_EQ(TusUploader::encode({{"filetype", "application/pdf"}, {"filename", "report.pdf"}}),
              "filename cmVwb3J0LnBkZg==,filetype YXBwbGljYXRpb24vcGRm");
    EXPECT_EQ(
        TusUploader::encode({{"a", ""}, {"b", "f"}, {"c", "fo"}, {"d", "foo"}, {"e", "\xff\xfe\xfd\xfc"}}),
        "a ,b Zg==,c Zm8=,d Zm9v,e //79/A==");
    EXPECT_EQ(TusUploader::encode({{"vault_upload_id", "5"},
                                   {"vault_file_id", "4"},
                                   {"upload_token", "3"},
                                   {"filetype", "2"},
                                   {"filename", "1"}}),
              "filename MQ==,filetype Mg==,upload_token Mw==,vault_file_id NA==,vault_upload_id NQ==");
}

TEST_F(TusUploaderTest, CreatesThenPatchesWithTheirOwnHeaders) {
    // The default chunk is 8,388,608 bytes, which is 2^23 or 8 MiB, so the 5-byte file goes in one
    // PATCH.
    EXPECT_EQ(uploader.chunkSize(), 8'388'608);
    serveTus();
    upload(writeFile("a.bin", "hello"), {{"filename", "a.bin"}});

    auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    const RecordedRequest& create = all[0];
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.target, "/api/tus/");
    EXPECT_EQ(create.body, "");
    EXPECT_EQ(create.header("Authorization"), "Bearer tok");
    EXPECT_EQ(create.header("Tus-Resumable"), "1.0.0");
    EXPECT_EQ(create.header("Upload-Length"), "5");
    EXPECT_EQ(create.header("Upload-Metadata"), "filename YS5iaW4=");

    const RecordedRequest& patch = all[1];
    EXPECT_EQ(patch.method, "PATCH");
    // The Location "/files/up1" replaces the whole path rather than being appended to "api/tus/".
    EXPECT_EQ(patch.target, "/files/up1"); // resolved against the server, not the endpoint
    EXPECT_EQ(patch.body, "hello");
    EXPECT_EQ(patch.header("Upload-Offset"), "0");
    EXPECT_EQ(patch.header("Tus-Resumable"), "1.0.0");
    EXPECT_EQ(patch.header("Content-Type"), "application/offset+octet-stream");
    EXPECT_EQ(patch.header("User-Agent"), "Pandrel-Mac/1");
    // A PATCH carries the User-Agent but neither Authorization nor Accept, unlike the creation.
    EXPECT_EQ(patch.header("Authorization"), std::nullopt);
    EXPECT_EQ(patch.header("Accept"), std::nullopt);
    EXPECT_EQ(reported, std::vector<std::int64_t>{5});
}

// An empty file still gets a creation with Upload-Length 0 and one empty PATCH at offset 0, and
// progress reports 0.
TEST_F(TusUploaderTest, EmptyMetadataStillSendsTheHeader) {
    serveTus();
    upload(writeFile("empty", ""));
    auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    // The recording server drops empty header values: look at the request as built.
    EXPECT_EQ(uploader.creationRequest(0, "api/tus/", {}).value("Upload-Metadata"), "");
    EXPECT_EQ(all[0].header("Upload-Length"), "0");
    EXPECT_EQ(all[1].header("Upload-Offset"), "0");
    EXPECT_EQ(all[1].body, "");
    EXPECT_EQ(reported, std::vector<std::int64_t>{0});
}

// The server's answer to a PATCH that named `offset` and carried `sent` bytes.
using PatchAnswer = std::function<Reply(long offset, std::size_t sent)>;

// Puts the text into Upload-Offset unchecked, so cases can send "+4", "-1" or "4x".
Reply offsetReply(std::string offset) {
    return Reply{204, "", {{"Upload-Offset", std::move(offset)}}};
}

// With 4-byte chunks, each PATCH sends up to 4 bytes from the last offset the server reported, and
// each accepted offset is reported as progress. In "short offsets" the server keeps 3 of every 4
// bytes: PATCHes at 0, 3, 6, 9, progress 3, 6, 9, 10. An offset past the file size, a negative
// one, one that is not decimal, a missing one, or a non-204 status all stop the upload, while "+4"
// is accepted. A step back is followed. The third reply that is not past the highest offset yet
// stops the upload and is not reported: "never grows" reports 0, 0, then fails.
TEST_F(TusUploaderTest, FollowsTheServersOffsets) {
    const std::string bytes = "0123456789";
    struct Case {
        std::string name;
        std::size_t fileSize;
        PatchAnswer answer;
        std::vector<std::pair<long, std::string>> patches; // offset named, bytes carried
        std::vector<std::int64_t> progress;
        std::optional<APIError> error;
    };
    auto stores = [](long offset, std::size_t sent) {
        return offsetReply(std::to_string(offset + long(sent)));
    };
    std::vector<Case> cases = {
        {"exactly one chunk", 4, stores, {{0, "0123"}}, {4}, std::nullopt},
        {"one byte over", 5, stores, {{0, "0123"}, {4, "4"}}, {4, 5}, std::nullopt},
        {"short offsets",
         10,
         [](long offset, std::size_t sent) {
             return offsetReply(std::to_string(offset + long(std::min<std::size_t>(sent, 3))));
         },
         {{0, "0123"}, {3, "3456"}, {6, "6789"}, {9, "9"}},
         {3, 6, 9, 10},
         std::nullopt},
        {"offset at the end",
         10,
         [](long, std::size_t) { return offsetReply("10"); },
         {{0, "0123"}},
         {10},
         std::nullopt},
        {"explicit plus sign",
         4,
         [](long, std::size_t) { return offsetReply("+4"); },
         {{0, "0123"}},
         {4},
         std::nullopt},
        {"offset past the end",
         10,
         [](long, std::size_t) { return offsetReply("11"); },
         {{0, "0123"}},
         {},
         APIError::server(204, "Upload stopped.")},
        {"negative offset",
         10,
         [](long, std::size_t) { return offsetReply("-1"); },
         {{0, "0123"}},
         {},
         APIError::server(204, "Upload stopped.")},
        {"offset that is no decimal",
         10,
         [](long, std::size_t) { return offsetReply("4x"); },
         {{0, "0123"}},
         {},
         APIError::server(204, "Upload stopped.")},
        {"offset that never grows",
         10,
         [](long offset, std::size_t) { return offsetReply(std::to_string(offset)); },
         {{0, "0123"}, {0, "0123"}, {0, "0123"}},
         {0, 0},
         APIError::server(204, "Upload stopped.")},
        {"offsets that go back and forth",
         10,
         [](long offset, std::size_t) { return offsetReply(offset == 0 ? "2" : "0"); },
         {{0, "0123"}, {2, "2345"}, {0, "0123"}, {2, "2345"}}, // three replies not past 2
         {2, 0, 2},
         APIError::server(204, "Upload stopped.")},
        {"a byte a reply",
         10,
         [](long offset, std::size_t) { return offsetReply(std::to_string(offset + 1)); },
         {{0, "0123"},
          {1, "1234"},
          {2, "2345"},
          {3, "3456"},
          {4, "4567"},
          {5, "5678"},
          {6, "6789"},
          {7, "789"},
          {8, "89"},
          {9, "9"}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         std::nullopt},
        {"back once, then on",
         10,
         [](long offset, std::size_t sent) {
             return offsetReply(offset == 4 ? "2" : std::to_string(offset + long(sent)));
         },
         {{0, "0123"}, {4, "4567"}, {2, "2345"}, {6, "6789"}},
         {4, 2, 6, 10},
         std::nullopt},
        {"204 without offset",
         10,
         [](long, std::size_t) { return Reply{204}; },
         {{0, "0123"}},
         {},
         APIError::server(204, "Upload stopped.")},
        {"409",
         10,
         [](long, std::size_t) {
             return Reply{409, R"({"error":"x"})"};
         },
         {{0, "0123"}},
         {},
         APIError::server(409, "Upload stopped.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pandrel::test::RecordingServer tus;
        tus.handle([&](const RecordedRequest& r) {
            if (r.method == "POST")
                return Reply{201, "", {{"Location", "/files/up1"}}};
            // Passes the offset the client named and the size of what it sent, so each case's
            // answer can compute its reply from them.
            return c.answer(std::stol(*r.header("Upload-Offset")), r.body.size());
        });
        // A fresh server for each case, so its PATCH list holds only this case's requests.
        TusUploader u(TovikAPI(tus.url(), "tok"));
        // 4-byte chunks make a 10-byte file take several PATCHes; the last chunks shrink at the
        // end of the file, as in "789", "89", "9".
        u.setChunkSize(4);
        reported.clear();
        auto file = writeFile("f", bytes.substr(0, c.fileSize));
        auto run = [&] { u.upload(file, "api/tus", {}, [this](std::int64_t n) { reported.push_back(n); }); };
        if (c.error)
            EXPECT_EQ(apiErrorOf(run), *c.error);
        else
            EXPECT_NO_THROW(run());

        // Rebuilds the pairs of offset named and bytes carried from the PATCHes the server
        // recorded, in order.
        std::vector<std::pair<long, std::string>> patches;
        for (const auto& r : tus.requests())
            if (r.method == "PATCH")
                patches.emplace_back(std::stol(*r.header("Upload-Offset")), r.body);
        EXPECT_EQ(patches, c.patches);
        EXPECT_EQ(reported, c.progress);
    }
}

// Creation succeeds only with status 201 and a non-empty Location. 200 with a Location, 201
// without one, 201 with an empty one, and 401 each fail with their own status. The final check
// shows that no case sent a PATCH.
TEST_F(TusUploaderTest, CreationNeeds201AndALocation) {
    auto file = writeFile("f", "abc");
    struct Case {
        Reply reply;
        APIError error;
    };
    std::vector<Case> cases = {
        {Reply{200, "", {{"Location", "/files/1"}}}, APIError::server(200, "Upload could not start.")},
        {Reply{201}, APIError::server(201, "Upload could not start.")},
        {Reply{201, "", {{"Location", ""}}}, APIError::server(201, "Upload could not start.")},
        {Reply{401}, APIError::server(401, "Upload could not start.")},
    };
    for (const auto& c : cases) {
        server.reply(c.reply);
        EXPECT_EQ(apiErrorOf([&] { upload(file); }), c.error);
    }
    EXPECT_EQ(requests("PATCH").size(), 0u);
}

// A reply's body is read up to a bound far below the client's other calls: a TUS reply says all it
// has in its status and headers. A body past it, or one that never ends, ends the upload at once as
// a reply that does not follow the protocol, however much the server would send.
TEST_F(TusUploaderTest, AReplyWhoseBodyRunsPastTheBoundEndsTheUpload) {
    struct Case {
        std::string name;
        Reply creation;
        Reply patch;
        std::optional<APIError> error;
    };
    // One byte over 64 KiB: (64 << 10) + 1 = 65,537.
    const std::string past((64 << 10) + 1, 'x');
    // Declares a 1 MiB body but stops after 128 KiB, which is already past the bound. The test can
    // only finish if the client stops reading on its own instead of waiting for the rest.
    auto endless = [](int status, std::vector<std::pair<std::string, std::string>> headers) {
        Reply r{status, std::string(1 << 20, 'x'), std::move(headers), "text/plain"};
        r.stallAfter = 128 << 10; // and then nothing more, for as long as the server runs
        return r;
    };
    const Reply created{201, "", {{"Location", "/files/1"}}};
    const Reply stored{204, "", {{"Upload-Offset", "3"}}};
    // The 1000-byte HTML body is within the bound, so that creation succeeds.
    std::vector<Case> cases = {
        {"a creation with a short text",
         Reply{201, std::string(1000, 'x'), {{"Location", "/files/1"}}, "text/html"}, stored, std::nullopt},
        {"a creation past the bound", Reply{201, past, {{"Location", "/files/1"}}, "text/plain"}, stored,
         APIError::server(201, "Upload could not start.")},
        {"a creation without end", endless(201, {{"Location", "/files/1"}}), stored,
         APIError::server(201, "Upload could not start.")},
        {"a PATCH without end", created, endless(200, {{"Upload-Offset", "3"}}),
         APIError::server(200, "Upload stopped.")},
    };
    auto file = writeFile("f", "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pandrel::test::RecordingServer tus;
        tus.handle([&](const RecordedRequest& r) { return r.method == "PATCH" ? c.patch : c.creation; });
        TusUploader u(TovikAPI(tus.url(), "tok"));
        auto run = [&] { u.upload(file, "api/tus", {}, {}); };
        if (c.error)
            EXPECT_EQ(apiErrorOf(run), *c.error);
        else
            EXPECT_NO_THROW(run());
    }
}

// The upload's token and ids go to the service's origin and nowhere else: a redirect of the creation
// out of it is not followed. The contents go where the creation's "Location" says, also on another
// origin (a service may keep its uploads elsewhere), and no further: a PATCH follows no redirect away
// from that origin, and carries no credentials there.
TEST_F(TusUploaderTest, ContentsGoOnlyWhereTheServiceSays) {
    // Three separate origins. `beyond` must never receive anything.
    pandrel::test::RecordingServer service, elsewhere, beyond;
    auto at = [](const pandrel::test::RecordingServer& s, const std::string& path) {
        return "http://localhost:" + std::to_string(s.port()) + path; // another origin than s.url()
    };
    using Paths = std::vector<std::string>; // "METHOD path", as each origin saw them
    // The expected "METHOD path" lists, one per origin, for what `service` and `elsewhere` saw
    // during the case.
    struct Case {
        std::string name;
        Reply creation;
        Reply patch; // of "/files/1", wherever it is; other uploads store everything
        std::optional<APIError> error;
        Paths service, elsewhere;
    };
    const Reply created{201, "", {{"Location", "/files/1"}}};
    const Reply stored{204, "", {{"Upload-Offset", "3"}}};
    // A creation whose Location is absolute and points at `elsewhere`, so the PATCH must go there.
    const Reply madeElsewhere{201, "", {{"Location", at(elsewhere, "/files/1")}}};
    // A creation is followed only through a redirect within the service. A redirect elsewhere
    // fails with its own status. A PATCH follows redirects only within the origin it was sent to:
    // to another origin, even back to the service, it fails with the redirect status.
    const std::vector<Case> cases = {
        {"creation redirected elsewhere",
         Reply{307, "", {{"Location", at(elsewhere, "/api/tus")}}},
         stored,
         APIError::server(307, "Upload could not start."),
         {"POST /api/tus"},
         {}},
        {"creation redirected within the service",
         Reply{307, "", {{"Location", "/api/tus/v2"}}},
         stored,
         std::nullopt,
         {"POST /api/tus", "POST /api/tus/v2", "PATCH /files/1"},
         {}},
        {"PATCH redirected elsewhere",
         created,
         Reply{308, "", {{"Location", at(elsewhere, "/files/1")}}},
         APIError::server(308, "Upload stopped."),
         {"POST /api/tus", "PATCH /files/1"},
         {}},
        {"upload made elsewhere", madeElsewhere, stored, std::nullopt, {"POST /api/tus"}, {"PATCH /files/1"}},
        {"upload made elsewhere, PATCH redirected within it",
         madeElsewhere,
         Reply{307, "", {{"Location", "/files/2"}}},
         std::nullopt,
         {"POST /api/tus"},
         {"PATCH /files/1", "PATCH /files/2"}},
        {"upload made elsewhere, PATCH redirected further",
         madeElsewhere,
         Reply{308, "", {{"Location", at(beyond, "/files/1")}}},
         APIError::server(308, "Upload stopped."),
         {"POST /api/tus"},
         {"PATCH /files/1"}},
        {"upload made elsewhere, PATCH redirected back to the service",
         madeElsewhere,
         Reply{307, "", {{"Location", service.url().absoluteString() + "files/1"}}},
         APIError::server(307, "Upload stopped."),
         {"POST /api/tus"},
         {"PATCH /files/1"}},
    };
    const Case* current = nullptr;
    // Only "/api/tus" and "/files/1" get the case's replies. Any other path, such as "/api/tus/v2"
    // or "/files/2", is created or stored at once, so a followed redirect completes the upload.
    auto answer = [&](const RecordedRequest& r) {
        if (r.method == "PATCH")
            return r.path == "/files/1" ? current->patch : stored;
        return r.path == "/api/tus" ? current->creation : created;
    };
    service.handle(answer);
    elsewhere.handle(answer);
    beyond.handle(answer);
    // What each origin saw since `from`.
    auto since = [](const std::vector<RecordedRequest>& requests, std::size_t from) {
        return std::vector<RecordedRequest>(requests.begin() + static_cast<std::ptrdiff_t>(from),
                                            requests.end());
    };
    auto paths = [](const std::vector<RecordedRequest>& requests) {
        Paths out;
        for (const auto& r : requests)
            out.push_back(r.method + " " + r.path);
        return out;
    };
    auto file = writeFile("f", "abc");
    // One uploader is reused for every case, so no case can pass only because of fresh state.
    TusUploader u(TovikAPI(service.url(), "tok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Request counts before the run, for `since`.
        const auto before = std::pair(service.requests().size(), elsewhere.requests().size());
        auto run = [&] { u.upload(file, "api/tus", {{"upload_token", "secret"}}, {}); };
        if (c.error)
            EXPECT_EQ(apiErrorOf(run), *c.error);
        else
            EXPECT_NO_THROW(run());
        EXPECT_EQ(paths(since(service.requests(), before.first)), c.service);
        const auto seen = since(elsewhere.requests(), before.second);
        EXPECT_EQ(paths(seen), c.elsewhere);
        // Nothing that reaches `elsewhere` carries Authorization or Upload-Metadata, so the
        // "secret" token stays with the service. Each request carries the full "abc".
        for (const auto& r : seen) {
            EXPECT_FALSE(r.header("Authorization"));
            EXPECT_FALSE(r.header("Upload-Metadata"));
            EXPECT_EQ(r.body, "abc");
        }
        EXPECT_TRUE(beyond.requests().empty());
    }
}

// A missing file fails with the filesystem error before any request. A refused connection comes
// out as platform::TransportError, not as an APIError as in TovikAPI::send.
TEST_F(TusUploaderTest, PlatformFailuresPassThroughUnchanged) {
    EXPECT_THROW(upload(TestHome::root() / "data" / "missing"), std::filesystem::filesystem_error);
    EXPECT_TRUE(server.requests().empty());

    auto file = writeFile("f", "abc");
    TusUploader offline(TovikAPI(*platform::URL::parse("http://127.0.0.1:1/"), "tok"));
    EXPECT_THROW(offline.upload(file, "api/tus", {}, {}), platform::TransportError);

    // A PATCH that never arrives: redirected to itself until the redirects run out.
    server.handle([](const RecordedRequest& r) {
        return r.method == "POST" ? Reply{201, "", {{"Location", "/files/1"}}}
                                  : Reply{307, "", {{"Location", "/files/1"}}};
    });
    // The self-redirect stays on one origin, so it is followed each time until the redirect limit
    // turns it into a TransportError.
    EXPECT_THROW(upload(file), platform::TransportError);
}

} // namespace
} // namespace tovik
