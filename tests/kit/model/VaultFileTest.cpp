/*
 * Checks that VaultFile decodes from a JSON reply through decodeReply, names the failure kind and
 * the member at fault when decoding fails, and compares names by canonical equivalence rather than
 * by bytes. size and created_at are required, while mime_type, folder_id and thumbnail_url may be
 * missing or null.
 */
#include "kit/model/VaultFile.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(VaultFileTest, DecodesRequiredAndOptionalMembers) {
    auto full = decodeReply<VaultFile>(R"({"id":"v1","name":"a.pdf","size":12,"mime_type":"application/pdf",
        "folder_id":"f1","thumbnail_url":"/t/v1","created_at":"2024-05-01T12:30:45Z"})");
    EXPECT_EQ(full,
              (VaultFile{"v1", "a.pdf", 12, "application/pdf", "f1", "/t/v1", date("2024-05-01T12:30:45Z")}));

    // A null folder_id decodes as absent, the same as the missing mime_type and thumbnail_url.
    auto bare = decodeReply<VaultFile>(
        R"({"id":"v1","name":"a.pdf","size":0,"folder_id":null,"created_at":"2024-05-01T12:30:45Z"})");
    EXPECT_EQ(bare, (VaultFile{"v1", "a.pdf", 0, {}, {}, {}, date("2024-05-01T12:30:45Z")}));
}

TEST(VaultFileTest, FailuresNameTheirKindAndMember) {
    const std::string head = R"({"id":"v1","name":"a.pdf")";
    const std::string created = R"(,"created_at":"2024-05-01T12:30:45Z"})";
    // Each case gives the JSON, the expected failure kind and the member it names: a missing key,
    // a value of the wrong JSON type, an unreadable date, and a null required value each give a
    // different kind.
    expectFailures<VaultFile>({
        {head + created, Kind::keyNotFound, "size"},
        {head + R"(,"size":"12")" + created, Kind::typeMismatch, "size"},
        {head + R"(,"size":12,"mime_type":false)" + created, Kind::typeMismatch, "mime_type"},
        {head + R"(,"size":12,"created_at":"soon"})", Kind::dataCorrupted, "created_at"},
        {head + R"(,"size":12,"created_at":null})", Kind::valueNotFound, "created_at"},
    });
}

TEST(VaultFileTest, EqualityUsesCanonicalEquivalence) {
    VaultFile file{"v1", composed, 1, "text/plain", "f1", {}, date("2024-05-01T12:30:45Z")};
    VaultFile other = file;
    other.name = decomposed;
    expectSameValue(file, other);
    other.size = 2;
    EXPECT_NE(file, other);
}

} // namespace
} // namespace tovik
