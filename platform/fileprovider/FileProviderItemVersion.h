#pragma once

#include <string>

namespace platform {

// An item's version as the provider states it: opaque bytes the system only compares. A new content
// version makes the system fetch the contents again; a new metadata version makes it read the
// item's properties again.
struct FileProviderItemVersion {
    std::string contentVersion;
    std::string metadataVersion;

    friend bool operator==(const FileProviderItemVersion&, const FileProviderItemVersion&) = default;
};

} // namespace platform
