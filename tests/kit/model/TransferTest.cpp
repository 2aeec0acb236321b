/*
 * Checks Transfer decoding and its derived title, expiry and share link. The fixture pins the
 * platform clock at noon, so defaulted creation dates and expiry checks are repeatable. Only id is
 * required. Every other member defaults when absent or null, but a present value of the wrong type
 * or format still fails. A TransferList fails as a whole when any element fails.
 */
#include "kit/model/Transfer.h"

#include "kit/model/TransferList.h"
#include "tests/kit/model/DecodingCases.h"

namespace tovik {
namespace {

using namespace pandrel::test;

// "Now" is fixed at noon on 2024-05-01 for every test here.
class TransferTest : public testing::Test {
protected:
    void SetUp() override {
        // Clock::set replaces the time source for every test here, and TearDown clears it again
        // with nullptr.
        platform::Clock::set([] { return noon; });
    }
    void TearDown() override { platform::Clock::set(nullptr); }

    static inline const platform::Date noon = date("2024-05-01T12:00:00Z");

    // A transfer with every member at its default.
    static Transfer bare() { return decodeReply<Transfer>(R"({"id":"t1"})"); }
};

TEST_F(TransferTest, AnIdAloneDecodesWithEveryDefault) {
    auto t = decodeReply<Transfer>(R"({"id":"t1"})");
    // The defaults are no title, zero counts, no password, status active, a distantFuture expiry,
    // the current clock time as creation date, an empty filename and slug, and unset vault flags.
    EXPECT_EQ(
        t, (Transfer{
               "t1", {}, 0, 0, 0, false, "active", platform::Date::distantFuture(), noon, "", "", {}, {}}));
    auto nulls = decodeReply<Transfer>(R"({"id":"t1","title":null,"file_count":null,"total_size":null,
        "download_count":null,"has_password":null,"status":null,"expires_at":null,"created_at":null,
        "first_filename":null,"link_slug":null,"is_vault":null,"is_vault_link":null})");
    EXPECT_EQ(nulls, t);
}

TEST_F(TransferTest, DecodesEveryMember) {
    auto t = decodeReply<Transfer>(R"({"id":"t1","title":"Photos","file_count":3,"total_size":1024,
        "download_count":7,"has_password":true,"status":"expired","expires_at":"2024-06-01T00:00:00Z",
        "created_at":"2024-04-01T00:00:00.125Z","first_filename":"a.jpg","link_slug":"abcdefghij",
        "is_vault":false,"is_vault_link":true})");
    EXPECT_EQ(t, (Transfer{"t1", "Photos", 3, 1024, 7, true, "expired", date("2024-06-01T00:00:00Z"),
                           date("2024-04-01T00:00:00.125Z"), "a.jpg", "abcdefghij", false, true}));
}

TEST_F(TransferTest, EachDecodingWithoutACreationDateTakesItsOwnTime) {
    double seconds = 0;
    // This clock advances one second per call. Two undated decodes therefore get different
    // creation times and compare unequal, while decodes with a creation date stay equal.
    platform::Clock::set([&] { return platform::Date{seconds += 1}; });
    EXPECT_NE(decodeReply<Transfer>(R"({"id":"t1"})"), decodeReply<Transfer>(R"({"id":"t1"})"));
    const char* dated = R"({"id":"t1","created_at":"2024-04-01T00:00:00Z"})";
    EXPECT_EQ(decodeReply<Transfer>(dated), decodeReply<Transfer>(dated));
}

TEST_F(TransferTest, OnlyTheExactNilMarkerBecomesAnEmptyFilename) {
    // Only the literal <nil> becomes empty. Differences in case or spacing are kept as given.
    const std::vector<std::pair<std::string, std::string>> names = {
        {R"("<nil>")", ""}, {R"("<NIL>")", "<NIL>"}, {R"(" <nil>")", " <nil>"}, {R"("a.txt")", "a.txt"}};
    for (const auto& [json, name] : names)
        EXPECT_EQ(decodeReply<Transfer>(R"({"id":"t1","first_filename":)" + json + "}").firstFilename, name)
            << json;
}

TEST_F(TransferTest, WrongTypesFailEvenInDefaultedMembers) {
    expectFailures<Transfer>({
        {R"({"title":"x"})", Kind::keyNotFound, "id"},
        {R"({"id":7})", Kind::typeMismatch, "id"},
        {R"({"id":"t1","title":5})", Kind::typeMismatch, "title"},
        {R"({"id":"t1","file_count":"3"})", Kind::typeMismatch, "file_count"},
        {R"({"id":"t1","total_size":1e19})", Kind::dataCorrupted, "total_size"},
        {R"({"id":"t1","has_password":1})", Kind::typeMismatch, "has_password"},
        {R"({"id":"t1","status":false})", Kind::typeMismatch, "status"},
        {R"({"id":"t1","expires_at":"tomorrow"})", Kind::dataCorrupted, "expires_at"},
        {R"({"id":"t1","created_at":0})", Kind::typeMismatch, "created_at"},
        {R"({"id":"t1","is_vault_link":"true"})", Kind::typeMismatch, "is_vault_link"},
    });
}

TEST_F(TransferTest, ListsFailAsAWhole) {
    auto list = decodeReply<TransferList>(R"({"transfers":[{"id":"a"},{"id":"b"}],"total":12})");
    ASSERT_EQ(list.transfers.size(), 2u);
    EXPECT_EQ(list.transfers[1].id, "b");
    EXPECT_EQ(list.total, 12);
    // A failing element puts its index in the path, as transfers.Index 1.id shows.
    expectFailures<TransferList>({
        {R"({"total":0})", Kind::keyNotFound, "transfers"},
        {R"({"transfers":[]})", Kind::keyNotFound, "total"},
        {R"({"transfers":[{"id":"a"},{}],"total":2})", Kind::keyNotFound, "transfers.Index 1.id"},
    });
}

TEST_F(TransferTest, DisplayTitle) {
    struct Case {
        std::optional<std::string> title;
        std::int64_t fileCount;
        std::string firstFilename;
        std::string expected;
    };
    // A non-empty title wins even when it is only spaces. Otherwise the first filename is used,
    // with "and N more" for fileCount minus one when there are at least two files, so 12 files and
    // no filename give " and 11 more". A count below 2, even a negative one, adds nothing.
    const std::vector<Case> cases = {
        {"Holiday", 5, "a.jpg", "Holiday"},
        {"  ", 5, "a.jpg", "  "},
        {"", 0, "", ""},
        {"", 1, "a.jpg", "a.jpg"},
        {{}, -3, "a.jpg", "a.jpg"},
        {{}, 2, "a.jpg", "a.jpg and 1 more"},
        {"", 3, "a.jpg", "a.jpg and 2 more"},
        {{}, 12, "", " and 11 more"},
    };
    for (const auto& c : cases) {
        auto t = bare();
        t.title = c.title;
        t.fileCount = c.fileCount;
        t.firstFilename = c.firstFilename;
        EXPECT_EQ(t.displayTitle(), c.expected) << c.title.value_or("<absent>") << " " << c.fileCount;
    }
}

TEST_F(TransferTest, IsExpiredByStatusOrByAnExpiryBeforeNow) {
    struct Case {
        std::string status;
        double secondsFromNow;
        bool expired;
    };
    // isExpired holds when status is exactly expired, or when expiresAt is strictly before now. An
    // expiry equal to now is not expired, and the status compare is sensitive to case and spaces.
    const std::vector<Case> cases = {
        {"expired", 3600, true}, {"Expired", 3600, false}, {"expired ", 3600, false}, {"active", -1, true},
        {"deleted", -1, true},   {"active", 0, false},     {"active", 1, false},
    };
    for (const auto& c : cases) {
        auto t = bare();
        t.status = c.status;
        t.expiresAt = {noon.secondsSinceReferenceDate + c.secondsFromNow};
        EXPECT_EQ(t.isExpired(), c.expired) << c.status << " " << c.secondsFromNow;
    }
    // With the default status and distantFuture expiry, a transfer is not expired.
    EXPECT_FALSE(bare().isExpired());
}

TEST_F(TransferTest, LinkSplitsTheSlugIntoHeadAndLastSixCharacters) {
    struct Case {
        std::string base;
        std::string slug;
        std::optional<std::string> link;
    };
    // A slug needs more than six grapheme clusters. The last six form the second path segment and
    // the rest form the first, both percent-encoded, and a trailing slash on the base is not
    // doubled.
    const std::string eAcute = "e\u0301"; // one character, two code points
    const std::vector<Case> cases = {
        {"https://pandrel.example", "", {}},
        {"https://pandrel.example", "abcdef", {}},
        {"https://pandrel.example", "abcdefg", "https://pandrel.example/transfer/a/bcdefg"},
        {"https://pandrel.example", "abcdefghijkl", "https://pandrel.example/transfer/abcdef/ghijkl"},
        {"https://pandrel.example/base", "abcdefg", "https://pandrel.example/base/transfer/a/bcdefg"},
        {"https://pandrel.example/base/", "abcdefg", "https://pandrel.example/base/transfer/a/bcdefg"},
        // Characters are user-perceived: six of them are too few however many bytes they take.
        {"https://pandrel.example", eAcute + eAcute + eAcute + "\U0001F1E9\U0001F1EA" + eAcute + eAcute, {}},
        {"https://pandrel.example", eAcute + "bcdefg", "https://pandrel.example/transfer/e%CC%81/bcdefg"},
        {"https://pandrel.example", "ab\U0001F1E9\U0001F1EAcdef",
         "https://pandrel.example/transfer/a/b%F0%9F%87%A9%F0%9F%87%AAcdef"},
        // Each part stays one path segment.
        {"https://pandrel.example", "a/b?c#defgh", "https://pandrel.example/transfer/a%2Fb%3Fc/%23defgh"},
        {"https://pandrel.example", "..abcdef", "https://pandrel.example/transfer/%2E%2E/abcdef"},
    };
    // A head made only of dots is percent-encoded too, so it stays a literal segment rather than
    // stepping up a level.
    for (const auto& c : cases) {
        auto t = bare();
        t.linkSlug = c.slug;
        auto link = t.link(*platform::URL::parse(c.base));
        EXPECT_EQ(link ? std::optional(link->absoluteString()) : std::nullopt, c.link)
            << c.base << " " << c.slug;
    }
}

// Composed and decomposed titles must be equal, but clearing the title or moving createdAt by one
// second must make the transfers differ.
TEST_F(TransferTest, EqualityCoversEveryFieldAndCanonicalEquivalence) {
    auto t = decodeReply<Transfer>(R"({"id":"t1","title":")" + composed + R"("})");
    auto same = t;
    same.title = decomposed;
    expectSameValue(t, same);
    auto untitled = t;
    untitled.title.reset();
    auto later = t;
    later.createdAt.secondsSinceReferenceDate += 1;
    EXPECT_NE(t, untitled);
    EXPECT_NE(t, later);
}

} // namespace
} // namespace tovik
