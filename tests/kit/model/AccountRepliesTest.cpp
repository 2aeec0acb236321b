/*
 * Checks that the account replies for usage, created upload, completed transfer and download link
 * decode through the client's reply decoder. It also checks that a missing or mistyped member
 * fails with the expected error kind and key path. Each test decodes good replies and checks their
 * members, then hands failing replies to expectFailures.
 */
#include "kit/model/CompletedTransfer.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/DownloadLink.h"
#include "kit/model/Usage.h"
#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(AccountRepliesTest, Usage) {
    auto u = decodeReply<Usage>(
        R"({"total_bytes":9007199254740993,"transfer_count":2,"vault_bytes":3,"vault_file_count":4})");
    EXPECT_EQ(u.totalBytes, 9007199254740993); // beyond a double's exact integers
    EXPECT_EQ(u.transferCount, 2);
    EXPECT_EQ(u.vaultBytes, 3);
    EXPECT_EQ(u.vaultFileCount, 4);
    const std::vector<std::string> keys = {"total_bytes", "transfer_count", "vault_bytes",
                                           "vault_file_count"};
    // For each of the four keys, builds an object holding only the other three, each set to 1, and
    // expects keyNotFound naming the dropped key. For example, dropping "transfer_count" gives
    // {"total_bytes":1,"vault_bytes":1,"vault_file_count":1}.
    for (const auto& missing : keys) {
        std::string json;
        for (const auto& key : keys)
            if (key != missing)
                json += (json.empty() ? "{\"" : ",\"") + key + "\":1";
        expectFailures<Usage>({{json + "}", Kind::keyNotFound, missing}});
    }
}

TEST(AccountRepliesTest, CreatedUpload) {
    auto u = decodeReply<CreatedUpload>(R"({"transfer_id":"t1","tus_endpoint":"https://up.example/files/",
        "upload_token":"ut","files":[{"file_id":"f1","filename":"a.txt","size":3}]})");
    EXPECT_EQ(u.transferId, "t1");
    // The second reply below has vault_upload_id but no transfer_id, so either id may be absent.
    // The failures show that tus_endpoint, upload_token's companions and files are required.
    EXPECT_EQ(u.vaultUploadId, std::nullopt);
    EXPECT_EQ(u.tusEndpoint, "https://up.example/files/");
    EXPECT_EQ(u.uploadToken, "ut");
    ASSERT_EQ(u.files.size(), 1u);
    EXPECT_EQ(u.files[0].fileId, "f1");
    EXPECT_EQ(u.files[0].filename, "a.txt");
    EXPECT_EQ(u.files[0].size, 3);
    EXPECT_TRUE(decodeReply<CreatedUpload>(
                    R"({"vault_upload_id":"v","tus_endpoint":"e","upload_token":"t","files":[]})")
                    .files.empty());
    // The third case shows that a failure inside an array element reports the path through the
    // array, here the size of element 0 of files.
    expectFailures<CreatedUpload>({
        {R"({"upload_token":"t","files":[]})", Kind::keyNotFound, "tus_endpoint"},
        {R"({"tus_endpoint":"e","upload_token":"t"})", Kind::keyNotFound, "files"},
        {R"({"tus_endpoint":"e","upload_token":"t","files":[{"file_id":"f","filename":"a"}]})",
         Kind::keyNotFound, "files.Index 0.size"},
    });
}

TEST(AccountRepliesTest, CompletedTransferAndDownloadLink) {
    auto done = decodeReply<CompletedTransfer>(R"({"status":"active","link_slug":"abcdefghij"})");
    EXPECT_EQ(done.status, "active");
    EXPECT_EQ(done.linkSlug, "abcdefghij");
    // link_slug may be absent, but when present it must be a string: a number fails as
    // typeMismatch below.
    EXPECT_EQ(decodeReply<CompletedTransfer>(R"({"status":"active"})").linkSlug, std::nullopt);
    EXPECT_EQ(decodeReply<DownloadLink>(R"({"download_url":"/dl/1"})").downloadUrl, "/dl/1");
    expectFailures<CompletedTransfer>({
        {R"({"link_slug":"abc"})", Kind::keyNotFound, "status"},
        {R"({"status":"active","link_slug":5})", Kind::typeMismatch, "link_slug"},
    });
    // Only the exact key download_url is read; a differently named key counts as missing.
    expectFailures<DownloadLink>({{R"({"url":"/dl/1"})", Kind::keyNotFound, "download_url"}});
}

} // namespace
} // namespace tovik
