#pragma once

#include <string>

namespace platform {

// One place the system shows a provider's items, named by the program that adds it. userEnabled is
// the system's: false once the user has turned the location off in the system's settings.
struct FileProviderDomain {
    std::string identifier;
    std::string displayName;
    bool userEnabled = true;

    friend bool operator==(const FileProviderDomain&, const FileProviderDomain&) = default;
};

} // namespace platform
