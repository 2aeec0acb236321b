/*
 * Decodes a transfer's completion reply; "status" is required, while the link slug may be absent.
 */
#include "kit/model/CompletedTransfer.h"

namespace tovik {

CompletedTransfer CompletedTransfer::decode(const platform::JSONReader& r) {
    return CompletedTransfer{r.required<std::string>("status"), r.optional<std::string>("link_slug")};
}

} // namespace tovik
