#pragma once

#include "devservice/State.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace pandrel::devservice {

// What one account stores: live vault files and the files of its transfers.
struct Usage {
    std::int64_t vaultBytes = 0, vaultFiles = 0, transferBytes = 0, transfers = 0;

    static Usage of(const State& state, const std::string& accountId);

    std::int64_t totalBytes() const { return vaultBytes + transferBytes; }
    nlohmann::json toJson() const;
    // Refuses with 400 "storage limit reached" when adding bytes would pass the quota.
    void check(const std::optional<std::int64_t>& quota, std::int64_t adding) const;
};

} // namespace pandrel::devservice
