/*
 * Checks providerError, which turns the client errors a file manager can act on into file-provider
 * errors and hands every other exception_ptr back as it came. Each case pairs an error with the
 * code it should map to, or with nullopt when the very same pointer must come back. A mapped
 * result must be readable by FileProviderError::from, carry the file-provider domain and equal a
 * freshly built error of its code.
 */
#include "fileprovider/ProviderError.h"

#include "kit/client/APIError.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/json/DecodingError.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pandrel {
namespace {

using platform::FileProviderError;
using tovik::APIError;
using Code = FileProviderError::Code;

struct Case {
    std::string name;
    std::exception_ptr error;
    std::optional<Code> mapped; // nullopt: the very same error comes back
};

TEST(ProviderErrorTest, MapsTheClientErrorsTheFileManagerKnowsAndPassesEveryOtherOn) {
    auto error = [](auto e) { return std::make_exception_ptr(e); };
    // Only the first 400 message maps to insufficientQuota. The same idea in capitals, other 400
    // text and the storage-limit phrase under 413 all pass through, so both status and wording
    // decide. A 401 sent as a server answer passes through, while unauthorized() maps to
    // notAuthenticated. A null error comes back null.
    const std::vector<Case> cases = {
        {"full vault", error(APIError::server(400, "Your vault has reached its storage limit.")),
         Code::insufficientQuota},
        {"limit in capitals", error(APIError::server(400, "Storage Limit reached")), std::nullopt},
        {"other 400", error(APIError::server(400, "name is required")), std::nullopt},
        {"storage limit with another status", error(APIError::server(413, "storage limit")), std::nullopt},
        {"404", error(APIError::server(404, "anything")), Code::noSuchItem},
        {"409", error(APIError::server(409, "exists")), Code::filenameCollision},
        {"401 as a server answer", error(APIError::server(401, "who?")), std::nullopt},
        {"500", error(APIError::server(500, "boom")), std::nullopt},
        {"transport", error(APIError::transport("Could not resolve host")), Code::serverUnreachable},
        {"unauthorized", error(APIError::unauthorized()), Code::notAuthenticated},
        {"cursor expired", error(APIError::cursorExpired()), std::nullopt},
        {"decoding",
         error(platform::DecodingError(platform::DecodingError::Kind::keyNotFound, {"id"}, "missing")),
         std::nullopt},
        {"file system", error(std::system_error(std::make_error_code(std::errc::no_such_file_or_directory))),
         std::nullopt},
        {"already a file-provider error", error(FileProviderError(Code::excludedFromSync)), std::nullopt},
        {"no error", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = providerError(c.error);
        if (!c.mapped) {
            // exception_ptr equality means the very same exception object, not an equal copy.
            EXPECT_EQ(result, c.error);
            continue;
        }
        auto mapped = FileProviderError::from(result);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->domain(), platform::FileProviderErrorDomain);
        EXPECT_EQ(mapped->code(), static_cast<std::int64_t>(*c.mapped));
        // Equality with a freshly constructed error of the code shows that no message from the
        // client survives the mapping.
        EXPECT_EQ(*mapped, FileProviderError(*c.mapped)); // nothing of the client's text is kept
    }
}

} // namespace
} // namespace pandrel
