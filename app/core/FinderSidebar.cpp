#include "app/core/FinderSidebar.h"

#include "app/core/BookmarksFile.h"
#include "app/core/PlacesFile.h"

#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace pandrel {
namespace {

constexpr std::string_view entryName = "Pandrel";

// One read-change-write of the files at a time in this process, so that two operations on
// threads of their own never write over each other's change.
std::mutex filesMutex;

std::filesystem::path location(QStandardPaths::StandardLocation where, const char* name) {
    return std::filesystem::path(QStandardPaths::writableLocation(where).toStdString()) / name;
}

// A predicate: the URI resolves to the folder `url` names.
auto sameFolderAs(const platform::URL& url) {
    return [folder = FinderSidebar::standardized(url.absoluteString())](const std::string& uri) {
        return folder && FinderSidebar::standardized(uri) == folder;
    };
}

} // namespace

std::filesystem::path FinderSidebar::bookmarksFile() {
    return location(QStandardPaths::GenericConfigLocation, "gtk-3.0/bookmarks");
}

std::filesystem::path FinderSidebar::placesFile() {
    return location(QStandardPaths::GenericDataLocation, "user-places.xbel");
}

std::optional<std::filesystem::path> FinderSidebar::standardized(std::string_view uri) {
    auto url = platform::URL::parse(uri);
    if (!url || !url->isFileURL() || (!url->host().empty() && url->host() != "localhost"))
        return std::nullopt;
    std::filesystem::path path;
    try {
        path = url->filePath().lexically_normal();
    } catch (const std::invalid_argument&) { // a path no file can have (a NUL in it)
        return std::nullopt;
    }
    if (!path.is_absolute())
        return std::nullopt;
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    return path;
}

bool FinderSidebar::contains(const platform::URL& url) {
    std::lock_guard lock(filesMutex);
    auto list = BookmarksFile::open(bookmarksFile());
    if (!list)
        return false;
    const auto& items = list->items();
    return std::any_of(items.begin(), items.end(),
                       [match = sameFolderAs(url)](const auto& item) { return match(item.uri); });
}

bool FinderSidebar::add(const platform::URL& url) {
    std::lock_guard lock(filesMutex);
    auto list = BookmarksFile::open(bookmarksFile());
    if (!list)
        return false;
    auto match = sameFolderAs(url);
    const auto& items = list->items();
    bool present = std::any_of(items.begin(), items.end(), [&](const auto& item) { return match(item.uri); });
    if (!present) {
        if (items.empty())
            return false;
        list->append(url.absoluteString(), entryName);
        if (!list->save())
            return false;
    }
    if (auto places = PlacesFile::open(placesFile())) {
        auto hrefs = places->hrefs();
        if (std::none_of(hrefs.begin(), hrefs.end(), match)) {
            places->append(url.absoluteString(), QString::fromUtf8(entryName.data(), entryName.size()));
            places->save();
        }
    }
    return true;
}

void FinderSidebar::remove(const platform::URL& url) {
    std::lock_guard lock(filesMutex);
    auto match = sameFolderAs(url);
    if (auto list = BookmarksFile::open(bookmarksFile()); list && list->removeIf(match))
        list->save();
    if (auto places = PlacesFile::open(placesFile()); places && places->removeIf(match))
        places->save();
}

} // namespace pandrel
