/*
 * Decodes the account's totals from JSON, reading each of the four byte and file counts as a
 * required integer.
 */
#include "kit/model/Usage.h"

namespace tovik {

Usage Usage::decode(const platform::JSONReader& r) {
    return Usage{r.required<std::int64_t>("total_bytes"), r.required<std::int64_t>("transfer_count"),
                 r.required<std::int64_t>("vault_bytes"), r.required<std::int64_t>("vault_file_count")};
}

} // namespace tovik
