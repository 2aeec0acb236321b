/*
 * Decodes a file's details reply; "media_info" may be absent entirely.
 */
#include "kit/model/FileDetails.h"

namespace tovik {

FileDetails FileDetails::decode(const platform::JSONReader& r) {
    return FileDetails{r.optional<MediaInfo>("media_info")};
}

} // namespace tovik
