/*
 * Tests the two multi-step uploads that TovikAPI runs against a scripted service, checking the
 * exact sequence of calls. Each upload opens with a POST (to api/transfers or api/vault/upload)
 * and then runs a TUS creation plus PATCH for each file through TusUploader. It finishes with a
 * POST to the matching "complete" path. The fixture's handler answers every step, and tests change
 * only the `created` and `completed` reply bodies between calls. The checks cover the order of
 * requests, the JSON sent when opening, the Upload-Metadata built from the server's entries,
 * progress, and how a missing field, a failed step or a throwing hook stops the sequence early.
 */
#include "kit/client/TovikAPI.h"
#include "kit/client/TusUploader.h"
#include "kit/model/CreatedUpload.h"
#include "tests/kit/client/ClientTest.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

using pandrel::test::apiErrorOf;
using pandrel::test::RecordedRequest;
using pandrel::test::Reply;

// A service that opens uploads with `created`, accepts TUS uploads whole, and completes them.
class TovikAPIUpload : public pandrel::test::ClientTest {
protected:
    // Reply body for the opening POST on both upload routes; each test sets it before sending.
    std::string created;
    std::string completed = R"({"status":"complete","link_slug":"abcdefghij"})";
    // Every progress fraction that sendTransfer reports, in order.
    std::vector<double> fractions;

    void SetUp() override {
        ClientTest::SetUp();
        server.handle([this](const RecordedRequest& r) {
            if (r.method == "PATCH")
                return patchStored(r, r.body.size());
            if (r.path == "/api/tus")
                return Reply{201, "", {{"Location", "/files/" + std::to_string(server.requests().size())}}};
            if (r.path == "/api/transfers" || r.path == "/api/vault/upload")
                return Reply{200, created};
            if (r.path.ends_with("/complete"))
                return Reply{200, completed};
            return Reply{404};
        });
    }

    // Every transfer in these tests has the title "T"; the callback only collects fractions.
    platform::URL send(const std::vector<std::filesystem::path>& files) {
        return api.sendTransfer(files, "T", std::nullopt, [this](double f) { fractions.push_back(f); });
    }

    // Each recorded request as "METHOD target", in arrival order, for comparing whole call
    // sequences.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }
};

std::string createdTransfer(int entries) {
    std::string files;
    for (int i = 1; i <= entries; ++i)
        files += std::string(i > 1 ? "," : "") + R"({"file_id":"id)" + std::to_string(i) +
                 R"(","filename":"srv)" + std::to_string(i) + R"(.txt","size":0})";
    return R"({"transfer_id":"T1","tus_endpoint":"api/tus","upload_token":"tok9","files":[)" + files + "]}";
}

// Progress is bytes done over the total of all files: after a's 100 of 400 bytes it is 0.25, then
// 1.0. The opening body lists local names, sizes and types from the extensions. The TUS metadata
// instead uses the server's file_id and filename (srv2.txt), with the local file's type.
TEST_F(TovikAPIUpload, SendTransferUploadsEachFileAndReportsTheWhole) {
    created = createdTransfer(2);
    auto a = writeFile("a.txt", std::string(100, 'a'));
    auto b = writeFile("b.pdf", std::string(300, 'b'));

    auto link = send({a, b});

    EXPECT_EQ(link.absoluteString(), server.url().absoluteString() + "transfer/abcd/efghij");
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 1.0}));
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/transfers", "POST /api/tus", "PATCH /files/2",
                                                   "POST /api/tus", "PATCH /files/4",
                                                   "POST /api/transfers/T1/complete"}));
    auto all = server.requests();
    EXPECT_EQ(all[0].body, R"({"files":[{"name":"a.txt","size":100,"type":"text/plain"},)"
                           R"({"name":"b.pdf","size":300,"type":"application/pdf"}],"title":"T"})");
    EXPECT_EQ(all[3].header("Upload-Metadata"), TusUploader::encode({{"transfer_id", "T1"},
                                                                     {"file_id", "id2"},
                                                                     {"upload_token", "tok9"},
                                                                     {"filename", "srv2.txt"},
                                                                     {"filetype", "application/pdf"}}));
    EXPECT_EQ(all[4].body, std::string(300, 'b'));
}

// Files and entries pair by position, and the shorter list decides how many PATCHes go out. The
// total still covers every local file: with three files and two entries, the fractions stop at
// 2/3. With zero bytes in all, each fraction is 0.
TEST_F(TovikAPIUpload, SendTransferPairsFilesWithEntriesByPosition) {
    struct Case {
        int entries;
        std::vector<std::string> contents; // of the local files
        std::vector<double> fractions;
        std::size_t patches;
    };
    std::vector<Case> cases = {
        {0, {}, {}, 0},                              // nothing to upload: still created and completed
        {2, {"", ""}, {0, 0}, 2},                    // all empty: the plain offsets
        {2, {"x", "y", "z"}, {1.0 / 3, 2.0 / 3}, 2}, // a third file without an entry stays home
        {3, {"x"}, {1.0}, 1},                        // an entry without a local file is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        fractions.clear();
        created = createdTransfer(c.entries);
        std::vector<std::filesystem::path> files;
        for (std::size_t i = 0; i < c.contents.size(); ++i)
            files.push_back(writeFile(std::to_string(i) + ".bin", c.contents[i]));
        // The server keeps requests from earlier cases, so only PATCHes added after this point are
        // counted.
        auto patchesBefore = requests("PATCH").size();

        EXPECT_NO_THROW(send(files));

        EXPECT_EQ(fractions, c.fractions);
        EXPECT_EQ(requests("PATCH").size() - patchesBefore, c.patches);
        EXPECT_EQ(server.last().target, "/api/transfers/T1/complete");
    }
}

// Without a transfer_id the call fails right after the opening POST, so no TUS request or
// completion is sent. Then, with a valid transfer, a six-character slug and a null slug both fail
// as "no link".
TEST_F(TovikAPIUpload, SendTransferFailsWithoutTransferOrLink) {
    auto file = writeFile("a.txt", "abc");
    created =
        R"({"tus_endpoint":"api/tus","upload_token":"u","files":[{"file_id":"1","filename":"a","size":3}]})";
    EXPECT_EQ(apiErrorOf([&] { send({file}); }), APIError::transport("The server did not open a transfer."));
    EXPECT_EQ(server.requests().size(), 1u);

    created = createdTransfer(1);
    for (std::string slug : {R"("abcdef")", "null"}) {
        completed = R"({"status":"complete","link_slug":)" + slug + "}";
        EXPECT_EQ(apiErrorOf([&] { send({file}); }), APIError::transport("The transfer has no link."));
    }
}

// The upload id "v/1" goes through segment encoding, so the completion path holds "v%2F1". The
// metadata uses vault_* keys and the server's filename "Report (2).pdf", not the local name.
// Progress is reported in bytes (5), and the completion POST has an empty body. The call returns
// the server's file_id.
TEST_F(TovikAPIUpload, UploadToVaultOpensSendsAndCompletes) {
    created = R"({"vault_upload_id":"v/1","tus_endpoint":"api/tus","upload_token":"ut",)"
              R"("files":[{"file_id":"F1","filename":"Report (2).pdf","size":5}]})";
    auto file = writeFile("local.bin", "hello");
    std::vector<std::int64_t> reported;

    auto fileId =
        api.uploadToVault(file, "Report.pdf", "d1", true, [&](std::int64_t n) { reported.push_back(n); });

    EXPECT_EQ(fileId, "F1");
    EXPECT_EQ(reported, std::vector<std::int64_t>{5});
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"POST /api/vault/upload", "POST /api/tus", "PATCH /files/2",
                                        "POST /api/vault/upload/v%2F1/complete"}));
    auto all = server.requests();
    EXPECT_EQ(all[0].body,
              R"({"files":[{"name":"Report.pdf","size":5,"type":"application/pdf","on_conflict":"version"}],)"
              R"("folder_id":"d1"})");
    EXPECT_EQ(all[1].header("Upload-Metadata"), TusUploader::encode({{"vault_upload_id", "v/1"},
                                                                     {"vault_file_id", "F1"},
                                                                     {"upload_token", "ut"},
                                                                     {"filename", "Report (2).pdf"},
                                                                     {"filetype", "application/pdf"}}));
    EXPECT_EQ(all[3].body, "");

    // Without a folder, the opening body leaves out "folder_id" entirely. A name with no extension
    // is typed application/octet-stream.
    api.uploadToVault(file, "README", std::nullopt, false, {});
    EXPECT_EQ(
        server.requests()[4].body,
        R"({"files":[{"name":"README","size":5,"type":"application/octet-stream","on_conflict":"duplicate"}]})");
}

// A missing local file fails with the filesystem error before any request. An opened upload
// without vault_upload_id, or with no file entries, fails as a transport error right after the
// opening POST. An endpoint the server does not know makes the TUS creation fail with its 404, and
// no completion follows.
TEST_F(TovikAPIUpload, UploadToVaultSendsNothingMoreWhenAStepFails) {
    auto file = writeFile("a.txt", "abc");
    EXPECT_THROW(api.uploadToVault(file.string() + ".missing", "a.txt", std::nullopt, false, {}),
                 std::filesystem::filesystem_error);
    EXPECT_TRUE(server.requests().empty());

    for (
        std::string reply :
        {R"({"tus_endpoint":"api/tus","upload_token":"u","files":[{"file_id":"1","filename":"a","size":3}]})",
         R"({"vault_upload_id":"v","tus_endpoint":"api/tus","upload_token":"u","files":[]})"}) {
        created = reply;
        EXPECT_EQ(apiErrorOf([&] { api.uploadToVault(file, "a.txt", std::nullopt, false, {}); }),
                  APIError::transport("The server did not open an upload."));
        EXPECT_EQ(server.last().target, "/api/vault/upload");
    }

    created = R"({"vault_upload_id":"v","tus_endpoint":"api/nowhere","upload_token":"u",)"
              R"("files":[{"file_id":"1","filename":"a","size":3}]})";
    EXPECT_EQ(apiErrorOf([&] { api.uploadToVault(file, "a.txt", std::nullopt, false, {}); }),
              APIError::server(404, "Upload could not start."));
    EXPECT_EQ(server.last().target, "/api/nowhere");
}

// The hook receives the opened upload before any TUS request. Whatever it throws leaves
// uploadToVault unchanged, with only the opening POST sent. The upload can then be finished
// through completeVaultUpload with just its id.
TEST_F(TovikAPIUpload, WhatTheOpeningHookThrowsEndsTheUploadBeforeAnyByteGoes) {
    created = R"({"vault_upload_id":"v1","tus_endpoint":"api/tus","upload_token":"ut",)"
              R"("files":[{"file_id":"F1","filename":"a.txt","size":3}]})";
    auto file = writeFile("a.txt", "abc");
    std::string announced;
    // A local type, so the EXPECT_THROW proves the hook's own exception is the one that comes out.
    struct Refused {};
    EXPECT_THROW(api.uploadToVault(file, "a.txt", std::nullopt, true, {},
                                   [&](const CreatedUpload& opened) {
                                       announced = opened.files.front().fileId;
                                       throw Refused{};
                                   }),
                 Refused);
    EXPECT_EQ(announced, "F1");
    EXPECT_EQ(targets(), std::vector<std::string>{"POST /api/vault/upload"});

    // Completed later, by its id alone.
    api.completeVaultUpload("v1");
    EXPECT_EQ(server.last().target, "/api/vault/upload/v1/complete");
    EXPECT_EQ(server.last().body, "");
}

} // namespace
} // namespace tovik
