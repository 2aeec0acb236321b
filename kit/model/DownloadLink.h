#pragma once

#include "platform/json/JSONReader.h"

#include <string>

namespace tovik {

// Where a vault file's contents can be downloaded from.
struct DownloadLink {
    std::string downloadUrl; // absolute, or relative to the server

    static DownloadLink decode(const platform::JSONReader& r);
};

} // namespace tovik
