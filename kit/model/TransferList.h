#pragma once

#include "kit/model/Transfer.h"
#include "platform/json/JSONReader.h"

#include <cstdint>
#include <vector>

namespace tovik {

// One page of a transfer list.
struct TransferList {
    std::vector<Transfer> transfers;
    std::int64_t total = 0; // as the service reports it with the list

    static TransferList decode(const platform::JSONReader& r);
};

} // namespace tovik
