#pragma once

#include "platform/json/JSONReader.h"

#include <optional>
#include <string>

namespace tovik {

// The reply that completes a transfer.
struct CompletedTransfer {
    std::string status;
    std::optional<std::string> linkSlug; // the slug of the transfer's public link

    static CompletedTransfer decode(const platform::JSONReader& r);
};

} // namespace tovik
