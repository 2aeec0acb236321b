/*
 * Checks VaultItem's JSON decoding, its defaults and its equality. bareItem is the value decoded
 * from the four required members alone (kind, id, name, metadata_version): size 0, an empty
 * content_version, not trashed, and no parent, type or dates. Unlike VaultFile, an unreadable date
 * here decodes as absent instead of failing. A member of the wrong type still fails, and the
 * failure names that member.
 */
#include "kit/model/VaultItem.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

const std::string required = R"("kind":"file","id":"i1","name":"a.txt","metadata_version":"m1")";

// The arguments follow the same order as the full value below: kind, id, parent, name, size, mime
// type, content version, metadata version, created, modified, trashed.
VaultItem bareItem() {
    return VaultItem{"file", "i1", {}, "a.txt", 0, {}, "", "m1", {}, {}, false};
}

TEST(VaultItemTest, DecodesEveryMember) {
    // The unknown member x is ignored, and the half second in modified_at survives decoding.
    auto item = decodeReply<VaultItem>(R"({"kind":"folder","id":"i1","parent_id":"p","name":"Docs","size":5,
        "mime_type":"inode/directory","content_version":"c2","metadata_version":"m3",
        "created_at":"2024-05-01T12:30:45Z","modified_at":"2024-05-02T08:00:00.5Z","trashed":true,"x":{}})");
    EXPECT_EQ(item, (VaultItem{"folder", "i1", "p", "Docs", 5, "inode/directory", "c2", "m3",
                               date("2024-05-01T12:30:45Z"), date("2024-05-02T08:00:00.5Z"), true}));
}

TEST(VaultItemTest, MissingOrNullDefaultedMembersTakeTheirDefaults) {
    // A missing member and an explicit null both fall back to the default, so each JSON must
    // decode to bareItem.
    for (const std::string& json :
         {"{" + required + "}", "{" + required + R"(,"size":null,"content_version":null,"trashed":null})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(decodeReply<VaultItem>(json), bareItem());
    }
}

TEST(VaultItemTest, DatesThatCannotBeReadAreAbsent) {
    // Date-only strings, free text, epoch numbers and non-string JSON values, null among them, are
    // all dropped rather than reported as errors.
    for (const char* value : {"\"2024-05-01\"", "\"yesterday\"", "1714566645", "true", "{}", "[]", "null"}) {
        SCOPED_TRACE(value);
        auto item = decodeReply<VaultItem>("{" + required + R"(,"created_at":)" + value +
                                           R"(,"modified_at":)" + value + "}");
        EXPECT_EQ(item, bareItem());
    }
}

TEST(VaultItemTest, FailuresNameTheirKindAndMember) {
    // A fractional size is dataCorrupted, not typeMismatch: it is a JSON number, just not an
    // integer.
    expectFailures<VaultItem>({
        {R"({"id":"i1","name":"a","metadata_version":"m1"})", Kind::keyNotFound, "kind"},
        {R"({"kind":"file","id":"i1","name":"a"})", Kind::keyNotFound, "metadata_version"},
        {R"({"kind":"file","id":"i1","name":null,"metadata_version":"m1"})", Kind::valueNotFound, "name"},
        {"{" + required + R"(,"size":"12"})", Kind::typeMismatch, "size"},
        {"{" + required + R"(,"size":1.5})", Kind::dataCorrupted, "size"},
        {"{" + required + R"(,"content_version":3})", Kind::typeMismatch, "content_version"},
        {"{" + required + R"(,"trashed":"false"})", Kind::typeMismatch, "trashed"},
        {"{" + required + R"(,"parent_id":1})", Kind::typeMismatch, "parent_id"},
    });
}

TEST(VaultItemTest, OnlyTheExactKindFolderIsAFolder) {
    // The match is exact and case-sensitive, and an empty kind is not a folder.
    const std::vector<std::pair<std::string, bool>> kinds = {{"folder", true},  {"Folder", false},
                                                             {"FOLDER", false}, {"folders", false},
                                                             {"file", false},   {"", false}};
    for (const auto& [kind, isFolder] : kinds) {
        auto item = bareItem();
        item.kind = kind;
        EXPECT_EQ(item.isFolder(), isFolder) << kind;
    }
}

TEST(VaultItemTest, EqualityCoversEveryFieldAndCanonicalEquivalence) {
    auto item = bareItem();
    item.name = composed;
    item.modifiedAt = date("2024-05-01T12:30:45Z");
    auto same = item;
    same.name = decomposed;
    expectSameValue(item, same);

    // Dates take part in equality: a date one second later and a missing date both make the items
    // unequal.
    auto later = item;
    later.modifiedAt = date("2024-05-01T12:30:46Z");
    auto undated = item;
    undated.modifiedAt.reset();
    EXPECT_NE(item, later);
    EXPECT_NE(item, undated);
}

} // namespace
} // namespace tovik
