#pragma once

#include <string>

namespace platform {

// Names an item within a domain. The provider picks the texts of its own items; the system's three
// containers have fixed texts, chosen so that no provider's ids are likely to take them.
using FileProviderItemIdentifier = std::string;

inline const FileProviderItemIdentifier FileProviderRootContainerItemIdentifier = "fileprovider:root";
// The container through which the provider reports every change of the domain.
inline const FileProviderItemIdentifier FileProviderWorkingSetContainerItemIdentifier =
    "fileprovider:working-set";
inline const FileProviderItemIdentifier FileProviderTrashContainerItemIdentifier = "fileprovider:trash";

} // namespace platform
