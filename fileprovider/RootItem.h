#pragma once

#include "platform/fileprovider/FileProviderItemProtocol.h"

namespace pandrel {

// The vault's root container as the system sees it. Holds nothing: the keep selection behind its
// content policy and version is read from the shared suite whenever the system asks.
class RootItem : public platform::FileProviderItemProtocol {
public:
    platform::FileProviderItemIdentifier itemIdentifier() const override;
    platform::FileProviderItemIdentifier parentItemIdentifier() const override;
    std::string filename() const override;
    std::optional<platform::FileProviderContentType> contentType() const override;
    std::optional<platform::FileProviderItemCapabilities> capabilities() const override;
    std::optional<platform::FileProviderContentPolicy> contentPolicy() const override;
    // No content version; the metadata version is one letter for the root's keep state: "k" kept
    // whole, "p" its own files kept, "o" online only.
    std::optional<platform::FileProviderItemVersion> itemVersion() const override;
};

} // namespace pandrel
