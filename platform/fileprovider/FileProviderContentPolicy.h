#pragma once

#include <cstdint>

namespace platform {

// When the system downloads an item's contents, with the framework's values. Inherited takes the
// policy of the parent folder; the domain's own default is lazy.
enum class FileProviderContentPolicy : std::int64_t {
    inherited = 0,
    downloadLazily = 1,
    downloadLazilyAndEvictOnRemoteUpdate = 2,
    downloadEagerlyAndKeepDownloaded = 3,
};

} // namespace platform
