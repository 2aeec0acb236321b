#pragma once

#include "platform/core/Date.h"
#include "platform/fileprovider/FileProviderContentPolicy.h"
#include "platform/fileprovider/FileProviderItemCapabilities.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/fileprovider/FileProviderItemVersion.h"
#include "platform/uttype/UTType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// An item's type: its uniform type.
using FileProviderContentType = UTType;

// What the system knows of one item: a folder or a file of a domain. Providers hand items to the
// system as shared pointers and build them afresh for each answer; the system reads the properties
// on threads of its choosing. Identifier, parent and filename every item has; for every other
// property, nullopt means the item does not provide it and the system's default applies.
class FileProviderItemProtocol {
public:
    virtual ~FileProviderItemProtocol() = default;

    virtual FileProviderItemIdentifier itemIdentifier() const = 0;
    // The root container is its own parent.
    virtual FileProviderItemIdentifier parentItemIdentifier() const = 0;
    virtual std::string filename() const = 0;

    virtual std::optional<FileProviderContentType> contentType() const { return std::nullopt; }
    virtual std::optional<FileProviderItemCapabilities> capabilities() const { return std::nullopt; }
    virtual std::optional<FileProviderItemVersion> itemVersion() const { return std::nullopt; }
    virtual std::optional<bool> isShared() const { return std::nullopt; }
    virtual std::optional<bool> isSharedByCurrentUser() const { return std::nullopt; }
    virtual std::optional<FileProviderContentPolicy> contentPolicy() const { return std::nullopt; }
    // In bytes; files only.
    virtual std::optional<std::int64_t> documentSize() const { return std::nullopt; }
    virtual std::optional<Date> creationDate() const { return std::nullopt; }
    virtual std::optional<Date> contentModificationDate() const { return std::nullopt; }
};

} // namespace platform
