#pragma once

#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/fileprovider/FileProviderPlugin.h"

#include <filesystem>

namespace platform::fileproviderd {

// The provider's plug-in module, loaded once and kept for the life of the process: the objects it
// makes, and the tasks they start, run its code.
class ProviderModule {
public:
    // Loads the module and finds its entry point; throws std::runtime_error with dlerror's text.
    explicit ProviderModule(const std::filesystem::path& path);

    // The extension object of a domain, with the host's services lent to the module. Throws
    // std::runtime_error when the module refuses.
    platform::FileProviderPlugin create(const FileProviderDomain& domain,
                                        const platform::FileProviderHost& host) const;

private:
    pandrel_fileprovider_create_fn create_ = nullptr;
};

} // namespace platform::fileproviderd
