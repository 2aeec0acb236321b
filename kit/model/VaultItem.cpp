/*
 * Decodes the uniform vault item of the item lookup and the change feed. Kind, id, name and
 * metadata version are required, and size and content version fall back to 0 and an empty string.
 * The two dates go through lenientDate, so a date in the wrong form never stops the rest of the
 * item from decoding.
 */
#include "kit/model/VaultItem.h"

namespace tovik {
namespace {

// Catches only platform::DecodingError, turning a date value that cannot be read into absence;
// other exceptions still reach the caller.
std::optional<platform::Date> lenientDate(const platform::JSONReader& r, std::string_view key) {
    try {
        return r.optional<platform::Date>(key);
    } catch (const platform::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

// The member order below must match the struct's declaration order, because the values are
// assigned positionally.
VaultItem VaultItem::decode(const platform::JSONReader& r) {
    // Braced initialisation reads the members in order, so the first failing one is reported.
    return VaultItem{r.required<std::string>("kind"),
                     r.required<std::string>("id"),
                     r.optional<std::string>("parent_id"),
                     r.required<std::string>("name"),
                     r.defaulted<std::int64_t>("size", 0),
                     r.optional<std::string>("mime_type"),
                     r.defaulted<std::string>("content_version", ""),
                     r.required<std::string>("metadata_version"),
                     lenientDate(r, "created_at"),
                     lenientDate(r, "modified_at"),
                     r.defaulted("trashed", false)};
}

} // namespace tovik
