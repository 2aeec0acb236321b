/*
 * Tests decoding of a page of changes: its items, deletions, cursor and has_more flag. A failure
 * in any member, including one inside an array element, fails the whole page and reports that
 * member's path. It also checks how deletions compare.
 */
#include "kit/model/ChangePage.h"

#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

TEST(ChangePageTest, DecodesItemsDeletionsAndPosition) {
    auto page =
        decodeReply<ChangePage>(R"({"items":[{"kind":"file","id":"i1","name":"a","metadata_version":"m"}],
        "deleted":[{"kind":"folder","id":"f9"}],"cursor":"c42","has_more":true})");
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].id, "i1");
    EXPECT_EQ(page.deleted, (std::vector<ChangePage::Deleted>{{"folder", "f9"}}));
    EXPECT_EQ(page.cursor, "c42");
    EXPECT_TRUE(page.hasMore);

    // An empty cursor string still decodes; only a null cursor fails, as valueNotFound below.
    auto empty = decodeReply<ChangePage>(R"({"items":[],"deleted":[],"cursor":"","has_more":false})");
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.deleted.empty());
}

TEST(ChangePageTest, AnyFailingMemberFailsThePage) {
    expectFailures<ChangePage>({
        {R"({"items":[],"cursor":"c","has_more":false})", Kind::keyNotFound, "deleted"},
        {R"({"items":[{"kind":"file","name":"a","metadata_version":"m"}],"deleted":[],"cursor":"c",
            "has_more":false})",
         Kind::keyNotFound, "items.Index 0.id"},
        {R"({"items":[],"deleted":[{"id":"x"}],"cursor":"c","has_more":false})", Kind::keyNotFound,
         "deleted.Index 0.kind"},
        {R"({"items":[],"deleted":[],"cursor":null,"has_more":false})", Kind::valueNotFound, "cursor"},
        {R"({"items":[],"deleted":[],"cursor":"c","has_more":1})", Kind::typeMismatch, "has_more"},
        {R"({"items":{},"deleted":[],"cursor":"c","has_more":false})", Kind::typeMismatch, "items"},
        {R"({"items":[7],"deleted":[],"cursor":"c","has_more":false})", Kind::typeMismatch, "items.Index 0"},
    });
}

TEST(ChangePageTest, DeletionsCompareByBothFields) {
    // Deletion ids compare by canonical equivalence with equal hashes, while a different kind
    // alone makes two deletions unequal.
    expectSameValue(ChangePage::Deleted{"file", composed}, ChangePage::Deleted{"file", decomposed});
    EXPECT_NE((ChangePage::Deleted{"file", "x"}), (ChangePage::Deleted{"folder", "x"}));
}

} // namespace
} // namespace tovik
