#pragma once

#include "devservice/State.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pandrel::devservice {

// The change feed of one account's vault. A cursor names a point in the feed ("epoch-sequence");
// without one (or with an empty one) the feed starts from the beginning, which lists the live items.
// A cursor from before the last compaction, from another state or that cannot be read has expired:
// 410, and the client starts over.
struct ChangeFeed {
    static constexpr std::int64_t largestPage = 500;

    static nlohmann::json page(const State& state, const std::string& accountId,
                               const std::optional<std::string>& cursor, std::int64_t limit);
    // Forgets the removed items, so every cursor older than now expires.
    static void compact(State& state);
};

} // namespace pandrel::devservice
