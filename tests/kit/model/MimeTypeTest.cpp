/*
 * Checks that mimeType maps an extension to its type without regard to case, including the
 * two-part tar.gz. Unknown, empty or slash-containing extensions fall back to
 * application/octet-stream.
 */
#include "kit/model/MimeType.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

TEST(MimeTypeTest, KnownExtensionsAndTheFallback) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pdf", "application/pdf"},
        {"PDF", "application/pdf"},
        {"txt", "text/plain"},
        {"tar.gz", "application/x-compressed-tar"},
        {"zzqqx", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"a/pdf", "application/octet-stream"},
    };
    for (const auto& [extension, mime] : cases)
        EXPECT_EQ(mimeType(extension), mime) << extension;
}

} // namespace
} // namespace tovik
