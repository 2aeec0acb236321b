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

std::vector<std::string> uris(const BookmarksFile& list) {
    std::vector<std::string> out;
    for (const auto& item : list.items())
        out.push_back(item.uri);
    return out;
}

std::vector<std::string> uris(const PlacesFile& list) {
    return list.hrefs();
}

// Calls `each` with every list as it is now: the bookmarks, then the places. A file that cannot be
// read or parsed is no list.
template <class Each>
void forEachList(Each each) {
    if (auto list = BookmarksFile::open(FinderSidebar::bookmarksFile()))
        each(*list);
    if (auto list = PlacesFile::open(FinderSidebar::placesFile()))
        each(*list);
}

template <class List, class Match>
bool holds(const List& list, const Match& match) {
    const auto all = uris(list);
    return std::any_of(all.begin(), all.end(), match);
}

// One list's rule: the entry is there already, or goes after its last favourite; a list without
// favourites gets nothing. Whether the list holds the entry afterwards.
template <class List, class Match>
bool addTo(List& list, const platform::URL& url, const Match& match) {
    if (holds(list, match))
        return true;
    if (uris(list).empty())
        return false;
    list.append(url.absoluteString(), entryName);
    return list.save();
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
    bool found = false;
    forEachList([&, match = sameFolderAs(url)](const auto& list) { found = found || holds(list, match); });
    return found;
}

bool FinderSidebar::add(const platform::URL& url) {
    std::lock_guard lock(filesMutex);
    bool held = false;
    forEachList([&, match = sameFolderAs(url)](auto& list) { held = addTo(list, url, match) || held; });
    return held;
}

void FinderSidebar::remove(const platform::URL& url) {
    std::lock_guard lock(filesMutex);
    forEachList([match = sameFolderAs(url)](auto& list) {
        if (list.removeIf(match))
            list.save();
    });
}

} // namespace pandrel
