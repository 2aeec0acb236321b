#pragma once

#include <string>

namespace platform {

// Where a change enumeration stands: opaque bytes the provider hands out and the system hands back
// to ask for the changes since.
struct FileProviderSyncAnchor {
    std::string bytes;

    friend bool operator==(const FileProviderSyncAnchor&, const FileProviderSyncAnchor&) = default;
};

} // namespace platform
