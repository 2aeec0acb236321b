/*
 * Tests decoding of Folder records from the service. Keys must be exact snake case, optional
 * members may be absent or null, and created_at needs a full timestamp with a zone. Each malformed
 * member fails with its own error kind and path. It also checks that a list fails as a whole, and
 * that Folder equality compares names by canonical equivalence and dates as points in time.
 */
#include "kit/model/Folder.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(FolderTest, DecodesEveryMemberAndLeavesMissingOrNullOptionalsAbsent) {
    auto full = decodeReply<Folder>(R"({"id":"f1","parent_id":"p","name":"Docs","is_system":true,
        "created_at":"2024-05-01T12:30:45.250Z","collaborator_count":3,"has_active_link":false,"extra":[1]})");
    // The unknown member "extra" is ignored, and the fractional seconds of created_at are kept in
    // the compared date.
    EXPECT_EQ(full, (Folder{"f1", "p", "Docs", true, date("2024-05-01T12:30:45.250Z"), 3, false}));

    // Keys are exact: a camel-case "parentId" is just an unknown member.
    auto bare = decodeReply<Folder>(
        R"({"id":"f1","parent_id":null,"parentId":"p","name":"Docs","created_at":"2024-05-01T12:30:45Z"})");
    // A null parent_id decodes as absent even though "parentId" holds a value.
    EXPECT_EQ(bare, (Folder{"f1", {}, "Docs", {}, date("2024-05-01T12:30:45Z"), {}, {}}));
}

TEST(FolderTest, FailuresNameTheirKindAndMember) {
    const std::string tail = R"(,"name":"Docs","created_at":"2024-05-01T12:30:45Z"})";
    expectFailures<Folder>({
        {R"({"name":"Docs","created_at":"2024-05-01T12:30:45Z"})", Kind::keyNotFound, "id"},
        {R"({"id":null)" + tail, Kind::valueNotFound, "id"},
        {R"({"id":"f1","parent_id":7)" + tail, Kind::typeMismatch, "parent_id"},
        {R"({"id":"f1","is_system":"true")" + tail, Kind::typeMismatch, "is_system"},
        {R"({"id":"f1","collaborator_count":1.5)" + tail, Kind::dataCorrupted, "collaborator_count"},
        {R"({"id":"f1","collaborator_count":9223372036854775808)" + tail, Kind::dataCorrupted,
         "collaborator_count"},
        {R"({"id":"f1","name":"Docs"})", Kind::keyNotFound, "created_at"},
        {R"({"id":"f1","name":"Docs","createdAt":"2024-05-01T12:30:45Z"})", Kind::keyNotFound, "created_at"},
        {R"({"id":"f1","name":"Docs","created_at":"2024-05-01"})", Kind::dataCorrupted, "created_at"},
        {R"({"id":"f1","name":"Docs","created_at":"2024-05-01T12:30:45"})", Kind::dataCorrupted,
         "created_at"},
        {R"({"id":"f1","name":"Docs","created_at":1714566645})", Kind::typeMismatch, "created_at"},
        {R"(["f1"])", Kind::typeMismatch, ""},
        {R"({"id":"f1")", Kind::dataCorrupted, ""},
    });
}

TEST(FolderTest, BadDatesSayWhatTheyRead) {
    try {
        decodeReply<Folder>(R"({"id":"f1","name":"Docs","created_at":"2024-05-01"})");
        ADD_FAILURE() << "decoded";
    } catch (const platform::DecodingError& e) {
        // The description quotes the text that failed to parse as a date.
        EXPECT_EQ(e.debugDescription(), "bad date 2024-05-01");
    }
}

TEST(FolderTest, AListFailsAsAWholeAtItsFirstBadElement) {
    // Element 1 lacks name and also has a bad created_at; the reported failure is the missing
    // name.
    expectFailures<std::vector<Folder>>({
        {R"([{"id":"a","name":"A","created_at":"2024-05-01T12:30:45Z"},{"id":"b","created_at":"x"}])",
         Kind::keyNotFound, "Index 1.name"},
        {R"({"folders":[]})", Kind::typeMismatch, ""},
    });
    EXPECT_TRUE(decodeReply<std::vector<Folder>>("[]").empty());
}

TEST(FolderTest, EqualityUsesCanonicalEquivalenceAndPointsInTime) {
    Folder folder{"f1", "p", composed, false, date("2024-05-01T12:30:45Z"), 2, true};
    Folder decomposedName = folder;
    decomposedName.name = decomposed;
    expectSameValue(folder, decomposedName);
    Folder otherZone = folder;
    // 14:30:45 at +02:00 is the same instant as 12:30:45Z, so the two folders are equal with equal
    // hashes.
    otherZone.createdAt = date("2024-05-01T14:30:45+02:00");
    expectSameValue(folder, otherZone);

    Folder renamed = folder;
    renamed.name = "Cafe";
    Folder atTop = folder;
    atTop.parentId.reset();
    Folder emptyParent = folder;
    emptyParent.parentId = "";
    EXPECT_NE(folder, renamed);
    EXPECT_NE(folder, atTop);
    // An absent parent and an empty-string parent are different values.
    EXPECT_NE(atTop, emptyParent);
}

} // namespace
} // namespace tovik
