#pragma once

#include "fileproviderd/TrustedFile.h"
#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/fileprovider/FileProviderPlugin.h"

#include <filesystem>
#include <optional>

namespace platform::fileproviderd {

// The provider's plug-in module, loaded once and kept for the life of the process: the objects it
// makes, and the tasks they start, run its code.
class ProviderModule {
public:
    // Loads the module at `path` (the build's own) and finds its entry point; throws
    // std::runtime_error with dlerror's text.
    explicit ProviderModule(const std::filesystem::path& path);
    // Loads the open file itself, through its descriptor, whatever its path names by now; the
    // descriptor stays open while the module is loaded. `path` is what it was opened by.
    ProviderModule(TrustedFile file, const std::filesystem::path& path);

    // The module the user named, loaded only when nobody but root and the user could have put it
    // where its path leads (TrustedFile); otherwise the refusal is logged ("Pandrel: the module …
    // is not loaded: …") and `built` is loaded, or, without one, std::runtime_error thrown.
    static ProviderModule named(const std::filesystem::path& path, const std::filesystem::path& built);

    // The path the module was loaded by.
    const std::filesystem::path& file() const { return path_; }

    // The extension object of a domain, with the host's services lent to the module. Throws
    // std::runtime_error when the module refuses.
    platform::FileProviderPlugin create(const FileProviderDomain& domain,
                                        const platform::FileProviderHost& host) const;

private:
    void load(const std::filesystem::path& from);

    std::filesystem::path path_;
    std::optional<TrustedFile> file_;
    pandrel_fileprovider_create_fn create_ = nullptr;
};

} // namespace platform::fileproviderd
