/*
 * Tests FolderSharing, which keeps a sharing tag per folder id in the "share.state" object of the
 * shared suite, and a list of changed ids in "share.dirty". tag builds the text from a
 * collaborator count and a link flag, and collaborators and hasLink parse it back. update compares
 * folder records with the stored tags, writes only differences and returns the changed ids.
 * takeChanged drains the dirty list, and clear removes both keys.
 */
#include "kit/model/FolderSharing.h"

#include "kit/model/AppConfig.h"
#include "tests/support/TestHome.h"

#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using Strings = std::vector<std::string>;
using FolderSharingTest = pandrel::test::FreshHome;

// The fields of a folder record that sharing reads.
struct SharedFolder {
    std::string id;
    std::optional<std::int64_t> collaboratorCount;
    std::optional<bool> hasActiveLink;
};

std::shared_ptr<platform::UserDefaults> suite() {
    return AppConfig::shared();
}

Strings sorted(Strings s) {
    std::sort(s.begin(), s.end());
    return s;
}

TEST(FolderSharingTagTest, CountThenLink) {
    struct Case {
        std::optional<std::int64_t> count;
        std::optional<bool> link;
        std::string tag;
    };
    // A count of 2 with a link gives "c2l"; a zero, negative or absent count omits the c part. A
    // false or absent link omits the l, so the fourth and fifth cases give an empty tag.
    const std::vector<Case> cases = {{2, true, "c2l"},        {0, true, "l"},
                                     {5, std::nullopt, "c5"}, {std::nullopt, false, ""},
                                     {-3, std::nullopt, ""},  {12, false, "c12"}};
    for (const auto& c : cases)
        EXPECT_EQ(FolderSharing::tag(c.count, c.link), c.tag) << c.tag;
}

TEST_F(FolderSharingTest, ReadsCountAndLinkFromTheStoredTag) {
    struct Case {
        std::string tag;
        std::int64_t collaborators;
        bool link;
    };
    // Digits after "c" are read as the count, and no digits or a non-digit read as 0. One past
    // INT64_MAX overflows to 0 while the trailing "l" still counts, and a 30-digit count also
    // reads as 0.
    const std::vector<Case> cases = {{"c12l", 12, true},
                                     {"c12", 12, false},
                                     {"l", 0, true},
                                     {"c", 0, false},
                                     {"cxl", 0, true},
                                     {"c9223372036854775807", INT64_MAX, false},
                                     {"c9223372036854775808l", 0, true},
                                     {"c123456789012345678901234567890", 0, false}};
    nlohmann::json state = nlohmann::json::object();
    for (std::size_t i = 0; i < cases.size(); ++i)
        state[std::to_string(i)] = cases[i].tag;
    suite()->setObject(state, "share.state");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto id = std::to_string(i);
        EXPECT_EQ(FolderSharing::tag(id), cases[i].tag);
        EXPECT_EQ(FolderSharing::collaborators(id), cases[i].collaborators) << cases[i].tag;
        EXPECT_EQ(FolderSharing::hasLink(id), cases[i].link) << cases[i].tag;
    }
    // An id with no stored tag has an empty tag, no collaborators and no link.
    EXPECT_EQ(FolderSharing::tag("none"), "");
    EXPECT_EQ(FolderSharing::collaborators("none"), 0);
    EXPECT_FALSE(FolderSharing::hasLink("none"));
}

TEST_F(FolderSharingTest, UpdateStoresOnlyChanges) {
    // "c" appears twice and the stored tag is "c3", so the later record for an id wins. "b" has
    // zero collaborators and no link, so its empty tag is not stored and does not count as a
    // change.
    std::vector<SharedFolder> folders = {
        {"a", 2, true}, {"b", 0, false}, {"c", 1, std::nullopt}, {"c", 3, false}};
    EXPECT_EQ(sorted(FolderSharing::update(folders, true, true)), (Strings{"a", "c"}));
    EXPECT_EQ(suite()->objectForKey("share.state"), (nlohmann::json{{"a", "c2l"}, {"c", "c3"}}));
    // takeChanged returns the list and removes it, so a second call is empty.
    EXPECT_EQ(FolderSharing::takeChanged(), (Strings{"a", "c"}));
    EXPECT_EQ(FolderSharing::takeChanged(), Strings{});

    // The same folders again: nothing changed, nothing written, not even the dirty list.
    EXPECT_EQ(FolderSharing::update(folders, true, true), Strings{});
    // takeChanged removed the key, and an update with no changes does not write it back.
    EXPECT_EQ(suite()->objectForKey("share.dirty"), std::nullopt);
}

TEST_F(FolderSharingTest, ACompleteEmptyListDropsEveryTag) {
    FolderSharing::update(std::vector<SharedFolder>{{"a", 2, true}, {"b", 1, false}}, true, false);
    EXPECT_EQ(sorted(FolderSharing::update(std::vector<SharedFolder>{}, true, true)), (Strings{"a", "b"}));
    EXPECT_EQ(suite()->objectForKey("share.state"), nlohmann::json::object());
    EXPECT_EQ(FolderSharing::takeChanged(), (Strings{"a", "b"}));
}

TEST_F(FolderSharingTest, APartialListTouchesOnlyItsFolders) {
    FolderSharing::update(std::vector<SharedFolder>{{"a", 2, true}, {"b", 1, false}}, true, false);
    suite()->setObject(Strings{"z"}, "share.dirty");
    // "b" now has no count and no link, so its empty tag removes its entry, and "n" gains "l".
    // Unlisted "a" survives because the list is not complete (first flag false), and the dirty
    // list keeps only "z" because the second flag is false.
    std::vector<SharedFolder> listed = {{"b", std::nullopt, std::nullopt}, {"n", std::nullopt, true}};
    EXPECT_EQ(sorted(FolderSharing::update(listed, false, false)), (Strings{"b", "n"}));
    EXPECT_EQ(suite()->objectForKey("share.state"), (nlohmann::json{{"a", "c2l"}, {"n", "l"}}));
    EXPECT_EQ(suite()->stringArrayForKey("share.dirty"), Strings{"z"});
}

TEST_F(FolderSharingTest, ChangesJoinTheDirtyListSorted) {
    suite()->setObject(Strings{"b"}, "share.dirty");
    // The changed ids "c" and "a" merge with the existing "b", and the list comes back sorted.
    FolderSharing::update(std::vector<SharedFolder>{{"c", 1, false}, {"a", 2, false}}, false, true);
    EXPECT_EQ(FolderSharing::takeChanged(), (Strings{"a", "b", "c"}));
}

TEST_F(FolderSharingTest, AStateOfTheWrongShapeIsEmptyAndReplacedWhole) {
    // A state holding a non-string value is read as empty, so tag("a") is "" despite its stored
    // "c2". update then replaces the whole object rather than merging, and a dirty value that is a
    // string instead of an array is likewise ignored.
    suite()->setObject(nlohmann::json{{"a", "c2"}, {"b", 3}}, "share.state");
    suite()->setObject("b", "share.dirty");
    EXPECT_EQ(FolderSharing::tag("a"), "");
    EXPECT_EQ(FolderSharing::update(std::vector<SharedFolder>{{"c", 1, false}}, false, true), Strings{"c"});
    EXPECT_EQ(suite()->objectForKey("share.state"), (nlohmann::json{{"c", "c1"}}));
    EXPECT_EQ(FolderSharing::takeChanged(), Strings{"c"});
}

TEST_F(FolderSharingTest, ClearRemovesBothKeys) {
    FolderSharing::update(std::vector<SharedFolder>{{"a", 2, true}}, true, true);
    // Both keys are removed entirely, not emptied.
    FolderSharing::clear();
    EXPECT_EQ(suite()->objectForKey("share.state"), std::nullopt);
    EXPECT_EQ(suite()->objectForKey("share.dirty"), std::nullopt);
}

} // namespace
} // namespace tovik
