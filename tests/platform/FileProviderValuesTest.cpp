/*
 * Pins the numeric values of the file-provider option sets and enums at compile time. At run time
 * it checks containment in option sets, that the page constants and container identifiers differ,
 * and that Progress runs its cancellation handler only once.
 */
#include "platform/fileprovider/FileProviderContentPolicy.h"
#include "platform/fileprovider/FileProviderItemCapabilities.h"
#include "platform/fileprovider/FileProviderItemFields.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/fileprovider/FileProviderItemOptions.h"
#include "platform/fileprovider/FileProviderPage.h"
#include "platform/fileprovider/Progress.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The numbers are the framework's: providers and the service compare them as they stand.
constexpr auto bits = [](auto options) { return static_cast<std::uint64_t>(options); };
using Capability = FileProviderItemCapabilities;
static_assert(bits(Capability::allowsReading | Capability::allowsWriting) == 3);
// 47 minus reading and writing (3) leaves 44, and the only three free bits that add up to it are
// 4, 8 and 32.
static_assert(bits(Capability::allowsReading | Capability::allowsWriting | Capability::allowsReparenting |
                   Capability::allowsRenaming | Capability::allowsDeleting) == 47);
// The enumerating and adding-sub-items capabilities are aliases of reading and writing, so they
// share bits 1 and 2.
static_assert(Capability::allowsContentEnumerating == Capability::allowsReading);
static_assert(Capability::allowsAddingSubItems == Capability::allowsWriting);
static_assert(bits(Capability::allowsTrashing) == 16 && bits(Capability::allowsEvicting) == 64 &&
              bits(Capability::allowsExcludingFromSync) == 128);
static_assert(static_cast<int>(FileProviderContentPolicy::inherited) == 0);
static_assert(static_cast<int>(FileProviderContentPolicy::downloadLazily) == 1);
static_assert(static_cast<int>(FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded) == 3);
static_assert(bits(FileProviderItemFields::contents) == 1 && bits(FileProviderItemFields::filename) == 2 &&
              bits(FileProviderItemFields::parentItemIdentifier) == 4);
static_assert(bits(FileProviderCreateItemOptions::mayAlreadyExist) == 1);

TEST(FileProviderValuesTest, OptionSetsAnswerWhetherTheyContainAnOption) {
    auto changed = FileProviderItemFields::filename | FileProviderItemFields::tagData;
    EXPECT_TRUE(contains(changed, FileProviderItemFields::filename));
    EXPECT_FALSE(contains(changed, FileProviderItemFields::contents));
    // contains needs every bit of its second argument: filename alone is present, but filename
    // together with contents is not.
    EXPECT_FALSE(contains(changed, FileProviderItemFields::filename | FileProviderItemFields::contents));
}

TEST(FileProviderValuesTest, ConstantsAreDistinct) {
    EXPECT_NE(FileProviderPage::initialPageSortedByDate(), FileProviderPage::initialPageSortedByName());
    // The initial page constants are 32-byte values.
    EXPECT_EQ(FileProviderPage::initialPageSortedByDate().bytes.size(), 32u);
    EXPECT_NE(FileProviderRootContainerItemIdentifier, FileProviderWorkingSetContainerItemIdentifier);
    EXPECT_NE(FileProviderRootContainerItemIdentifier, FileProviderTrashContainerItemIdentifier);
    EXPECT_NE(FileProviderWorkingSetContainerItemIdentifier, FileProviderTrashContainerItemIdentifier);
}

TEST(FileProviderValuesTest, CancellingAProgressRunsItsHandlerOnce) {
    int runs = 0;
    Progress progress(100);
    progress.setCancellationHandler([&] { ++runs; });
    progress.cancel();
    // A second cancel does not run the handler again.
    progress.cancel();
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_EQ(runs, 1);
    progress.setCancellationHandler([&] { runs += 10; }); // already cancelled: runs at once
    EXPECT_EQ(runs, 11);
}

} // namespace
} // namespace platform
