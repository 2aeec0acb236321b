#pragma once

#include "kit/model/RecordFields.h"
#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"
#include "platform/url/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// One transfer as the transfer lists give it, identified by its id. Only the id is required;
// every other member has a default or may be absent.
struct Transfer {
    std::string id;
    std::optional<std::string> title;
    std::int64_t fileCount = 0;
    std::int64_t totalSize = 0; // bytes
    std::int64_t downloadCount = 0;
    bool hasPassword = false;
    std::string status;
    platform::Date expiresAt;
    platform::Date createdAt;
    std::string firstFilename;
    std::string linkSlug;
    std::optional<bool> isVault;
    std::optional<bool> isVaultLink;

    // The title when it is not empty, else the first file's name, with " and N more" for the
    // other files.
    std::string displayTitle() const;
    // Expired by status, or by an expiry strictly earlier than now.
    bool isExpired() const;
    // The public link under `base`; nullopt when the slug is too short to make one.
    std::optional<platform::URL> link(const platform::URL& base) const;

    // The one shape of public transfer links, "transfer/<head>/<last six characters>" under base,
    // for every slug the service hands out; nullopt for a slug of fewer than seven characters.
    static std::optional<platform::URL> publicLink(std::string_view slug, const platform::URL& base);

    // A missing created_at is the time of decoding.
    static Transfer decode(const platform::JSONReader& r);

    auto fields() const {
        return std::tie(id, title, fileCount, totalSize, downloadCount, hasPassword, status, expiresAt,
                        createdAt, firstFilename, linkSlug, isVault, isVaultLink);
    }
    friend bool operator==(const Transfer& a, const Transfer& b) {
        return RecordFields::equal(a.fields(), b.fields());
    }
};

} // namespace tovik

template <>
struct std::hash<tovik::Transfer> {
    std::size_t operator()(const tovik::Transfer& t) const { return tovik::RecordFields::hash(t.fields()); }
};
