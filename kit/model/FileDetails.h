#pragma once

#include "kit/model/MediaInfo.h"
#include "platform/json/JSONReader.h"

#include <optional>

namespace tovik {

// The reply that carries a file's media details.
struct FileDetails {
    std::optional<MediaInfo> mediaInfo; // when present, it decodes as a whole

    static FileDetails decode(const platform::JSONReader& r);
};

} // namespace tovik
