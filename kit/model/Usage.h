#pragma once

#include "platform/json/JSONReader.h"

#include <cstdint>

namespace tovik {

// The account's storage and transfer totals.
struct Usage {
    std::int64_t totalBytes = 0;
    std::int64_t transferCount = 0;
    std::int64_t vaultBytes = 0;
    std::int64_t vaultFileCount = 0;

    static Usage decode(const platform::JSONReader& r);
};

} // namespace tovik
