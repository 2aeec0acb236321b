/*
 * Decodes one page of transfers together with the service's total; both the "transfers" and
 * "total" keys are read as required.
 */
#include "kit/model/TransferList.h"

namespace tovik {

TransferList TransferList::decode(const platform::JSONReader& r) {
    return TransferList{r.required<std::vector<Transfer>>("transfers"), r.required<std::int64_t>("total")};
}

} // namespace tovik
