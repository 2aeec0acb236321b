/*
 * Reports the vault's root container to the system with fixed answers, except for content policy
 * and version. Those two are read from the keep selection in SyncPrefs on every call, so a change
 * to the selection shows the next time the system asks.
 */
#include "fileprovider/RootItem.h"

#include "kit/model/SyncPrefs.h"

namespace pandrel {

using platform::FileProviderItemCapabilities;

platform::FileProviderItemIdentifier RootItem::itemIdentifier() const {
    return platform::FileProviderRootContainerItemIdentifier;
}

// The root reports itself as its own parent.
platform::FileProviderItemIdentifier RootItem::parentItemIdentifier() const {
    return platform::FileProviderRootContainerItemIdentifier;
}

std::string RootItem::filename() const {
    return "Pandrel";
}

std::optional<platform::FileProviderContentType> RootItem::contentType() const {
    return platform::UTType::folder();
}

std::optional<FileProviderItemCapabilities> RootItem::capabilities() const {
    return FileProviderItemCapabilities::allowsReading | FileProviderItemCapabilities::allowsWriting;
}

// Only isKept is consulted, so a root whose own files are kept still downloads lazily.
std::optional<platform::FileProviderContentPolicy> RootItem::contentPolicy() const {
    return tovik::SyncPrefs::isKept(std::string(tovik::SyncPrefs::rootID))
               ? platform::FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded
               : platform::FileProviderContentPolicy::downloadLazily;
}

std::optional<platform::FileProviderItemVersion> RootItem::itemVersion() const {
    const std::string root(tovik::SyncPrefs::rootID);
    // Checked in order, so a root both kept and partial reads as "k".
    std::string mark = tovik::SyncPrefs::isKept(root) ? "k" : tovik::SyncPrefs::isPartial(root) ? "p" : "o";
    return platform::FileProviderItemVersion{{}, mark};
}

} // namespace pandrel
