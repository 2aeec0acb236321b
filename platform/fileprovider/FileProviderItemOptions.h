#pragma once

#include "platform/fileprovider/OptionSet.h"

#include <cstdint>

namespace platform {

// The options the system passes with a create, modify or delete request, with the framework's bit
// values. May-already-exist: the item may be on the server already (the system is reimporting).
enum class FileProviderCreateItemOptions : std::uint64_t {
    none = 0,
    mayAlreadyExist = 1 << 0,
};

enum class FileProviderModifyItemOptions : std::uint64_t {
    none = 0,
    mayAlreadyExist = 1 << 0,
};

// Recursive: the user deleted a folder with everything in it.
enum class FileProviderDeleteItemOptions : std::uint64_t {
    none = 0,
    recursive = 1 << 0,
};

template <>
struct IsOptionSet<FileProviderCreateItemOptions> : std::true_type {};
template <>
struct IsOptionSet<FileProviderModifyItemOptions> : std::true_type {};
template <>
struct IsOptionSet<FileProviderDeleteItemOptions> : std::true_type {};

} // namespace platform
