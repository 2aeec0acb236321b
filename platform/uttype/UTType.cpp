#include "platform/uttype/UTType.h"

#include <algorithm>
#include <cctype>
#include <gio/gio.h>
#include <memory>
#include <set>

namespace platform {
namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;

// Settles which folders the database is read from before its first use. Otherwise GLib loads the
// database once with its default folders, then settles them when the types are first listed and
// loads it again, losing the first load's memory.
void openDatabase() {
    static const bool opened = g_content_type_get_mime_dirs() != nullptr;
    (void)opened;
}

// Every MIME type the database defines, read once: the database answers any string with itself,
// known or not, so knowing a type means finding it here.
const std::set<std::string, std::less<>>& registeredTypes() {
    static const auto types = [] {
        std::set<std::string, std::less<>> out;
        GList* list = g_content_types_get_registered();
        for (GList* l = list; l; l = l->next)
            out.emplace(static_cast<const char*>(l->data));
        g_list_free_full(list, g_free);
        return out;
    }();
    return types;
}

} // namespace

UTType UTType::data() {
    return UTType("application/octet-stream");
}
UTType UTType::folder() {
    return UTType("inode/directory");
}
UTType UTType::symbolicLink() {
    return UTType("inode/symlink");
}
// No MIME type is without a slash, so these names never meet one from the database.
UTType UTType::package() {
    return UTType("package");
}
UTType UTType::aliasFile() {
    return UTType("alias-file");
}

std::optional<UTType> UTType::fromMIMEType(std::string_view mimeType, const UTType& conformingTo) {
    openDatabase();
    if (mimeType.find('\0') != std::string_view::npos)
        return std::nullopt;
    // MIME types ignore case; the database knows each in lower case only.
    std::string lower(mimeType);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    GString type(g_content_type_from_mime_type(lower.c_str()));
    if (!type || !registeredTypes().contains(type.get()))
        return std::nullopt;
    UTType found(type.get());
    if (!found.conforms(conformingTo))
        return std::nullopt;
    return found;
}

std::optional<UTType> UTType::fromFilenameExtension(std::string_view extension, const UTType& conformingTo) {
    if (extension.empty() || extension.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    openDatabase();
    // Only the name is given, so the database answers from its file-name patterns alone.
    std::string name = "x." + std::string(extension);
    GString type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
    if (!type || g_content_type_is_unknown(type.get()))
        return std::nullopt;
    UTType found(type.get());
    if (!found.conforms(conformingTo))
        return std::nullopt;
    return found;
}

std::optional<std::string> UTType::preferredMIMEType() const {
    if (!isDatabaseType())
        return std::nullopt;
    openDatabase();
    GString mime(g_content_type_get_mime_type(identifier_.c_str()));
    if (!mime)
        return std::nullopt;
    return std::string(mime.get());
}

bool UTType::conforms(const UTType& other) const {
    if (!isDatabaseType() || !other.isDatabaseType())
        return identifier_ == other.identifier_;
    openDatabase();
    return g_content_type_is_a(identifier_.c_str(), other.identifier_.c_str());
}

bool UTType::isDatabaseType() const {
    return identifier_.find('/') != std::string::npos;
}

} // namespace platform
