#include "fileproviderd/ItemRow.h"

namespace platform::fileproviderd {
namespace {

std::optional<double> unixSeconds(const std::optional<Date>& date) {
    if (!date)
        return std::nullopt;
    return date->unixSeconds();
}

} // namespace

ItemFields ItemFields::from(const FileProviderItemProtocol& item) {
    ItemFields f;
    f.id = item.itemIdentifier();
    f.parentId = item.parentItemIdentifier();
    f.filename = item.filename();
    // Only files have a size; the type of a file (resolved from its MIME type or name) is not needed.
    auto size = item.documentSize();
    if (!size) {
        auto type = item.contentType();
        f.folder = type && type->conforms(UTType::folder());
    }
    f.size = f.folder ? 0 : size.value_or(0);
    f.created = unixSeconds(item.creationDate());
    f.modified = unixSeconds(item.contentModificationDate());
    f.version = item.itemVersion().value_or(FileProviderItemVersion{});
    f.policy = static_cast<std::int64_t>(item.contentPolicy().value_or(FileProviderContentPolicy::inherited));
    if (auto capabilities = item.capabilities())
        f.capabilities = static_cast<std::int64_t>(*capabilities);
    return f;
}

} // namespace platform::fileproviderd
