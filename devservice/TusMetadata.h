#pragma once

#include <map>
#include <string>

namespace pandrel::devservice {

// The "Upload-Metadata" header of TUS 1.0.0: comma-separated pairs of a key and, after one blank, the
// Base64 of its value (a key may stand alone, for an empty value).
struct TusMetadata {
    // Refuses with 400 a header that breaks the form.
    static std::map<std::string, std::string> parse(const std::string& header);
    static std::string decodeBase64(const std::string& text); // throws HttpError 400
};

} // namespace pandrel::devservice
