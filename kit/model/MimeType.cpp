/*
 * Resolves an extension through the platform's type registry, giving the generic binary type when
 * no type, or no preferred MIME type, is found.
 */
#include "kit/model/MimeType.h"

#include "platform/uttype/UTType.h"

namespace tovik {

std::string mimeType(std::string_view forExtension) {
    constexpr const char* fallback = "application/octet-stream";
    auto type = platform::UTType::fromFilenameExtension(forExtension, platform::UTType::data());
    if (!type)
        return fallback;
    return type->preferredMIMEType().value_or(fallback);
}

} // namespace tovik
