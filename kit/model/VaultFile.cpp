/*
 * Decodes one file-listing entry. Id, name, size and creation date are read as required, while
 * MIME type, folder and thumbnail URL are optional and may be absent.
 */
#include "kit/model/VaultFile.h"

namespace tovik {

VaultFile VaultFile::decode(const platform::JSONReader& r) {
    return VaultFile{r.required<std::string>("id"),           r.required<std::string>("name"),
                     r.required<std::int64_t>("size"),        r.optional<std::string>("mime_type"),
                     r.optional<std::string>("folder_id"),    r.optional<std::string>("thumbnail_url"),
                     r.required<platform::Date>("created_at")};
}

} // namespace tovik
