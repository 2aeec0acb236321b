#pragma once

#include "platform/fileprovider/OptionSet.h"

#include <cstdint>

namespace platform {

// The item properties a change touches, with the framework's bit values: what the system says
// changed when it asks the provider to modify an item, and what a provider says is still pending.
enum class FileProviderItemFields : std::uint64_t {
    none = 0,
    contents = 1 << 0,
    filename = 1 << 1,
    parentItemIdentifier = 1 << 2,
    lastUsedDate = 1 << 3,
    tagData = 1 << 4,
    favoriteRank = 1 << 5,
    creationDate = 1 << 6,
    contentModificationDate = 1 << 7,
    fileSystemFlags = 1 << 8,
    extendedAttributes = 1 << 9,
    typeAndCreator = 1 << 10,
};

template <>
struct IsOptionSet<FileProviderItemFields> : std::true_type {};

} // namespace platform
