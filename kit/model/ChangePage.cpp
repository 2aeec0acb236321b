/*
 * Decodes one change-feed page and its deletion entries; every field, including each item, each
 * deletion and the cursor, is read as required, and none as optional.
 */
#include "kit/model/ChangePage.h"

namespace tovik {

ChangePage::Deleted ChangePage::Deleted::decode(const platform::JSONReader& r) {
    return Deleted{r.required<std::string>("kind"), r.required<std::string>("id")};
}

ChangePage ChangePage::decode(const platform::JSONReader& r) {
    return ChangePage{r.required<std::vector<VaultItem>>("items"),
                      r.required<std::vector<Deleted>>("deleted"), r.required<std::string>("cursor"),
                      r.required<bool>("has_more")};
}

} // namespace tovik
