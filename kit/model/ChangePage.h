#pragma once

#include "kit/model/RecordFields.h"
#include "kit/model/VaultItem.h"
#include "platform/json/JSONReader.h"

#include <string>
#include <vector>

namespace tovik {

// One page of the vault's change feed.
struct ChangePage {
    // One item removed from the vault.
    struct Deleted {
        std::string kind;
        std::string id;

        static Deleted decode(const platform::JSONReader& r);

        auto fields() const { return std::tie(kind, id); }
        friend bool operator==(const Deleted& a, const Deleted& b) {
            return RecordFields::equal(a.fields(), b.fields());
        }
    };

    std::vector<VaultItem> items;
    std::vector<Deleted> deleted;
    std::string cursor; // where the next page starts
    bool hasMore = false;

    static ChangePage decode(const platform::JSONReader& r);
};

} // namespace tovik

template <>
struct std::hash<tovik::ChangePage::Deleted> {
    std::size_t operator()(const tovik::ChangePage::Deleted& d) const {
        return tovik::RecordFields::hash(d.fields());
    }
};
