/*
 * Decodes the reply that opens an upload, together with each registered file entry.
 */
#include "kit/model/CreatedUpload.h"

namespace tovik {

CreatedUpload::File CreatedUpload::File::decode(const platform::JSONReader& r) {
    return File{r.required<std::string>("file_id"), r.required<std::string>("filename"),
                r.required<std::int64_t>("size")};
}

CreatedUpload CreatedUpload::decode(const platform::JSONReader& r) {
    // Both ids are optional because a reply opens either a transfer or a vault upload; the
    // endpoint, token and file list are required.
    return CreatedUpload{r.optional<std::string>("transfer_id"), r.optional<std::string>("vault_upload_id"),
                         r.required<std::string>("tus_endpoint"), r.required<std::string>("upload_token"),
                         r.required<std::vector<File>>("files")};
}

} // namespace tovik
