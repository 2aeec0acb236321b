#pragma once

#include "kit/model/TransferFile.h"
#include "platform/json/JSONReader.h"

#include <vector>

namespace tovik {

// The reply that lists a transfer's files.
struct TransferFiles {
    std::vector<TransferFile> files;

    static TransferFiles decode(const platform::JSONReader& r);
};

} // namespace tovik
