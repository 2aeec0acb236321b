/*
 * Decodes one transfer file with name, size and download_url required; the id and other fields may
 * be absent, and id() then builds an id from folder path and name.
 */
#include "kit/model/TransferFile.h"

namespace tovik {

TransferFile TransferFile::decode(const platform::JSONReader& r) {
    return TransferFile{r.optional<std::string>("id"),
                        r.required<std::string>("name"),
                        r.required<std::int64_t>("size"),
                        r.optional<std::string>("mime_type"),
                        r.optional<std::string>("folder_path"),
                        r.required<std::string>("download_url"),
                        r.optional<std::string>("thumbnail_url"),
                        r.optional<bool>("missing")};
}

} // namespace tovik
