/*
 * Decodes the download location reply; "download_url" is its one required field.
 */
#include "kit/model/DownloadLink.h"

namespace tovik {

DownloadLink DownloadLink::decode(const platform::JSONReader& r) {
    return DownloadLink{r.required<std::string>("download_url")};
}

} // namespace tovik
