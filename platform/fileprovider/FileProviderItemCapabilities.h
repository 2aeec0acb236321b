#pragma once

#include "platform/fileprovider/OptionSet.h"

#include <cstdint>

namespace platform {

// What the system lets the user do with an item, with the framework's bit values.
enum class FileProviderItemCapabilities : std::uint64_t {
    allowsReading = 1 << 0,
    allowsContentEnumerating = allowsReading, // the same bit, for a folder
    allowsWriting = 1 << 1,
    allowsAddingSubItems = allowsWriting, // the same bit, for a folder
    allowsReparenting = 1 << 2,
    allowsRenaming = 1 << 3,
    allowsTrashing = 1 << 4,
    allowsDeleting = 1 << 5,
    allowsEvicting = 1 << 6,
    allowsExcludingFromSync = 1 << 7,
};

template <>
struct IsOptionSet<FileProviderItemCapabilities> : std::true_type {};

} // namespace platform
