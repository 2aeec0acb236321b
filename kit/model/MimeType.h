#pragma once

#include <string>
#include <string_view>

namespace tovik {

// The MIME type to send for a file-name extension (given without the dot):
// "application/octet-stream" when no type of data is known for it.
std::string mimeType(std::string_view forExtension);

} // namespace tovik
