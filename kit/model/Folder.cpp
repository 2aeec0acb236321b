/*
 * Decodes a vault folder record: id, name and creation date are required, while parent, system
 * flag, collaborator count and link flag may be absent.
 */
#include "kit/model/Folder.h"

namespace tovik {

Folder Folder::decode(const platform::JSONReader& r) {
    return Folder{r.required<std::string>("id"),
                  r.optional<std::string>("parent_id"),
                  r.required<std::string>("name"),
                  r.optional<bool>("is_system"),
                  r.required<platform::Date>("created_at"),
                  r.optional<std::int64_t>("collaborator_count"),
                  r.optional<bool>("has_active_link")};
}

} // namespace tovik
