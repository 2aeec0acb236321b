#include "kit/model/Transfer.h"

#include "platform/text/Text.h"

namespace tovik {
namespace {

constexpr std::size_t tailLength = 6; // characters in the last segment of a public link

platform::Date orNow(std::optional<platform::Date> date) {
    return date ? *date : platform::Date::now();
}

// The service writes a missing name as "<nil>".
std::string withoutNil(std::string name) {
    return name == "<nil>" ? std::string() : name;
}

} // namespace

std::string Transfer::displayTitle() const {
    if (title && !title->empty())
        return *title;
    if (fileCount < 2)
        return firstFilename;
    return firstFilename + " and " + std::to_string(fileCount - 1) + " more";
}

bool Transfer::isExpired() const {
    return status == "expired" || expiresAt < platform::Date::now();
}

std::optional<platform::URL> Transfer::link(const platform::URL& base) const {
    return publicLink(linkSlug, base);
}

std::optional<platform::URL> Transfer::publicLink(std::string_view slug, const platform::URL& base) {
    if (platform::text::graphemeCount(slug) <= tailLength)
        return std::nullopt;
    // Each part is encoded as one segment, so that no slug can add segments, a query or a fragment.
    std::string head = platform::URL::pathSegment(platform::text::dropLastGraphemes(slug, tailLength));
    std::string tail = platform::URL::pathSegment(platform::text::lastGraphemes(slug, tailLength));
    return base.appendingPath("transfer/" + head + "/" + tail);
}

Transfer Transfer::decode(const platform::JSONReader& r) {
    // Braced initialisation reads the members in order, so the first failing one is reported.
    return Transfer{r.required<std::string>("id"),
                    r.optional<std::string>("title"),
                    r.defaulted<std::int64_t>("file_count", 0),
                    r.defaulted<std::int64_t>("total_size", 0),
                    r.defaulted<std::int64_t>("download_count", 0),
                    r.defaulted("has_password", false),
                    r.defaulted<std::string>("status", "active"),
                    r.defaulted("expires_at", platform::Date::distantFuture()),
                    orNow(r.optional<platform::Date>("created_at")),
                    withoutNil(r.defaulted<std::string>("first_filename", "")),
                    r.defaulted<std::string>("link_slug", ""),
                    r.optional<bool>("is_vault"),
                    r.optional<bool>("is_vault_link")};
}

} // namespace tovik
