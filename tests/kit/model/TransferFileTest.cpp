/*
 * Checks TransferFile decoding inside a TransferFiles reply, along with its derived id and its
 * equality. Decoding reads the JSON id key and ignores a fileId key. Failures name the path down
 * through the files array, element index included.
 */
#include "kit/model/TransferFile.h"

#include "kit/model/TransferFiles.h"
#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(TransferFileTest, DecodesTheFileIdFromId) {
    auto files =
        decodeReply<TransferFiles>(R"({"files":[{"id":"x1","name":"a.txt","size":3,"mime_type":"text/plain",
        "folder_path":"docs","download_url":"/d/x1","thumbnail_url":null,"missing":false,"fileId":"no"}]})");
    EXPECT_EQ(files.files,
              (std::vector<TransferFile>{{"x1", "a.txt", 3, "text/plain", "docs", "/d/x1", {}, false}}));
    EXPECT_TRUE(decodeReply<TransferFiles>(R"({"files":[]})").files.empty());
}

TEST(TransferFileTest, FailuresNameTheirKindAndMember) {
    expectFailures<TransferFiles>({
        {R"({})", Kind::keyNotFound, "files"},
        {R"({"files":[{"size":1,"download_url":"/d"}]})", Kind::keyNotFound, "files.Index 0.name"},
        {R"({"files":[{"name":"a","size":"1","download_url":"/d"}]})", Kind::typeMismatch,
         "files.Index 0.size"},
        {R"({"files":[{"name":"a","size":1,"download_url":null}]})", Kind::valueNotFound,
         "files.Index 0.download_url"},
        {R"({"files":[{"id":1,"name":"a","size":1,"download_url":"/d"}]})", Kind::typeMismatch,
         "files.Index 0.id"},
    });
}

TEST(TransferFileTest, IdIsTheFileIdElseFolderPathAndName) {
    struct Case {
        std::optional<std::string> fileId;
        std::optional<std::string> folderPath;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"x1", "docs", "x1"}, {"", "docs", ""}, {{}, "docs/2024", "docs/2024/a.txt"}, {{}, {}, "/a.txt"}};
    for (const auto& c : cases) {
        TransferFile f{c.fileId, "a.txt", 0, {}, c.folderPath, "/d", {}, {}};
        EXPECT_EQ(f.id(), c.id);
    }
}

TEST(TransferFileTest, EqualityCoversEveryFieldAndCanonicalEquivalence) {
    // Composed and decomposed forms of a name must compare equal. Setting missing to false makes a
    // file differ from one built with missing left at its default.
    TransferFile f{{}, composed, 1, {}, "docs", "/d", {}, {}};
    auto same = f;
    same.name = decomposed;
    expectSameValue(f, same);
    auto missing = f;
    missing.missing = false;
    EXPECT_NE(f, missing);
}

} // namespace
} // namespace tovik
