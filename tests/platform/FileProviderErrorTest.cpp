/*
 * Checks that FileProviderError carries the error domain and numeric code the framework reads,
 * gives a message that names both, and can be recovered from a std::exception_ptr. Code values go
 * in FileProviderErrorDomain, while the featureUnsupported and userCancelled factories use
 * CocoaErrorDomain codes.
 */
#include "platform/fileprovider/FileProviderError.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

using Code = FileProviderError::Code;

TEST(FileProviderErrorTest, CarriesTheDomainAndCodeTheSystemReads) {
    FileProviderError noSuchItem(Code::noSuchItem);
    EXPECT_EQ(noSuchItem.domain(), FileProviderErrorDomain);
    EXPECT_EQ(noSuchItem.code(), -1005);
    EXPECT_TRUE(noSuchItem.is(Code::noSuchItem));
    EXPECT_FALSE(noSuchItem.is(Code::notAuthenticated));
    EXPECT_EQ(std::string(noSuchItem.what()), "The item no longer exists. (FileProviderErrorDomain -1005)");

    auto unsupported = FileProviderError::featureUnsupported();
    EXPECT_EQ(unsupported.domain(), CocoaErrorDomain);
    EXPECT_EQ(unsupported.code(), 3328);
    EXPECT_NE(unsupported, noSuchItem);
    EXPECT_EQ(FileProviderError::userCancelled().domain(), CocoaErrorDomain);
    EXPECT_EQ(FileProviderError::userCancelled().code(), 3072);
}

TEST(FileProviderErrorTest, IsFoundInAnExceptionPointerOnlyWhenItIsThere) {
    auto found = FileProviderError::from(std::make_exception_ptr(FileProviderError(Code::syncAnchorExpired)));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->is(Code::syncAnchorExpired));
    // from gives an empty result for an exception of any other type and for a null pointer.
    EXPECT_FALSE(FileProviderError::from(std::make_exception_ptr(std::runtime_error("other"))));
    EXPECT_FALSE(FileProviderError::from(nullptr));
}

} // namespace
} // namespace platform
