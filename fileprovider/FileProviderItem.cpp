/*
 * Wraps one fixed service record and answers the system's questions about the item from it.
 * Identity, name, dates and size come straight from the record. Content type tries the folder flag
 * first, then the service's MIME type, then the name's extension, and ends at generic data. The
 * keep and sharing answers ask the SyncPrefs and FolderSharing stores on every call. itemVersion
 * folds those answers into the metadata version, so a change in either yields a different version
 * string for the same record.
 */
#include "fileprovider/FileProviderItem.h"

#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"

namespace pandrel {
namespace {

using platform::UTType;

// The part of a name after its last ".", empty when there is none.
std::string_view pathExtension(std::string_view name) {
    // Only the last dot counts: "archive.tar.gz" gives "gz", "notes." gives an empty extension and
    // "README" gives one too.
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

} // namespace

platform::FileProviderItemIdentifier FileProviderItem::itemIdentifier() const {
    return item_.id;
}

platform::FileProviderItemIdentifier FileProviderItem::parentItemIdentifier() const {
    // A record without a parent id is mapped to the root container identifier.
    return item_.parentId.value_or(platform::FileProviderRootContainerItemIdentifier);
}

std::string FileProviderItem::filename() const {
    return item_.name;
}

std::optional<platform::FileProviderContentType> FileProviderItem::contentType() const {
    if (item_.isFolder())
        return UTType::folder();
    // The service's MIME type wins over the name's extension; the two may disagree.
    if (item_.mimeType)
        if (auto type = UTType::fromMIMEType(*item_.mimeType, UTType::data()))
            return type;
    // For "report.pdf" with no MIME type, "pdf" is looked up; when neither lookup gives a type,
    // the answer is generic data.
    if (auto type = UTType::fromFilenameExtension(pathExtension(item_.name), UTType::data()))
        return type;
    return UTType::data();
}

std::optional<platform::FileProviderItemCapabilities> FileProviderItem::capabilities() const {
    using enum platform::FileProviderItemCapabilities;
    // Every item, folder or file, offers the same five capabilities.
    return allowsReading | allowsWriting | allowsReparenting | allowsRenaming | allowsDeleting;
}

std::optional<platform::FileProviderItemVersion> FileProviderItem::itemVersion() const {
    std::string metadata = item_.metadataVersion;
    if (isKeptLocally())
        metadata += "k";
    // With metadata version "7", a kept file answers "7k", and a kept folder answers "7ks"
    // followed by its sharing tag.
    if (item_.isFolder()) {
        metadata += 's';
        metadata += tovik::FolderSharing::tag(item_.id);
    }
    return platform::FileProviderItemVersion{item_.contentVersion, std::move(metadata)};
}

std::optional<bool> FileProviderItem::isShared() const {
    // The collaborator count is read from the sharing store at each call.
    return item_.isFolder() && tovik::FolderSharing::collaborators(item_.id) > 0;
}

std::optional<bool> FileProviderItem::isSharedByCurrentUser() const {
    // Makes no distinction by owner: any shared folder is reported as shared by the current user.
    return isShared();
}

std::optional<platform::FileProviderContentPolicy> FileProviderItem::contentPolicy() const {
    return isKeptLocally() ? platform::FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded
                           : platform::FileProviderContentPolicy::inherited;
}

std::optional<std::int64_t> FileProviderItem::documentSize() const {
    if (item_.isFolder())
        return std::nullopt;
    return item_.size;
}

std::optional<platform::Date> FileProviderItem::creationDate() const {
    return item_.createdAt;
}

std::optional<platform::Date> FileProviderItem::contentModificationDate() const {
    return item_.modifiedAt;
}

bool FileProviderItem::isKeptLocally() const {
    // Each set is asked for the one id, so that no read copies the stored selection.
    if (item_.isFolder())
        return tovik::SyncPrefs::isKept(item_.id);
    // A file at the top of the vault has no parent id, so the partial flag of SyncPrefs::rootID is
    // asked instead.
    return tovik::SyncPrefs::isPartial(item_.parentId.value_or(std::string(tovik::SyncPrefs::rootID)));
}

} // namespace pandrel
