/*
 * Declares the vault folder record, with value equality and a std::hash that are both built from a
 * single tuple holding all seven fields.
 */
#pragma once

#include "kit/model/RecordFields.h"
#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

// One vault folder, identified by its id.
struct Folder {
    std::string id;
    std::optional<std::string> parentId; // absent at the top of the vault
    std::string name;
    std::optional<bool> isSystem;
    platform::Date createdAt;
    std::optional<std::int64_t> collaboratorCount;
    std::optional<bool> hasActiveLink;

    static Folder decode(const platform::JSONReader& r);

    // Equality and hashing both read this tuple, so a field added to the struct but not listed
    // here would let two folders that differ only in it compare equal.
    auto fields() const {
        return std::tie(id, parentId, name, isSystem, createdAt, collaboratorCount, hasActiveLink);
    }
    friend bool operator==(const Folder& a, const Folder& b) {
        return RecordFields::equal(a.fields(), b.fields());
    }
};

} // namespace tovik

template <>
struct std::hash<tovik::Folder> {
    std::size_t operator()(const tovik::Folder& f) const { return tovik::RecordFields::hash(f.fields()); }
};
