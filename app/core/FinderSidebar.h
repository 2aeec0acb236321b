#pragma once

#include "platform/url/URL.h"

#include <filesystem>
#include <optional>

namespace pandrel {

// The vault among the file manager's favourites. The list is GTK's bookmarks file
// ($XDG_CONFIG_HOME/gtk-3.0/bookmarks), which Nautilus, Nemo, Thunar, Caja and the GTK file chooser
// show in their sidebars. Dolphin reads KDE's places ($XDG_DATA_HOME/user-places.xbel) instead:
// when that file exists, add and remove do the same there. Each operation reads the files afresh
// and rewrites one only when it changes; a file that cannot be read or parsed is left untouched,
// and for the bookmarks file that counts as a list that cannot be opened.
struct FinderSidebar {
    // Whether some favourite resolves to the same folder as `url`.
    static bool contains(const platform::URL& url);
    // Whether `url` is among the favourites afterwards: already there, or put after the last one
    // with the name "Pandrel". An empty list gets nothing (there is no favourite to follow).
    static bool add(const platform::URL& url);
    // Takes out every favourite that resolves to the same folder as `url`.
    static void remove(const platform::URL& url);

    static std::filesystem::path bookmarksFile();
    static std::filesystem::path placesFile();

    // The local folder a favourite's URI names, with "." and ".." resolved and no slash at the
    // end; nullopt for what does not resolve to a local file URL. Two favourites match when these
    // are equal.
    static std::optional<std::filesystem::path> standardized(std::string_view uri);
};

} // namespace pandrel
