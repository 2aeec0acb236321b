#pragma once

#include "platform/url/URL.h"

#include <filesystem>
#include <optional>

namespace pandrel {

// The vault among the file manager's favourites. There are two lists, each the sidebar of its own
// file managers: GTK's bookmarks file ($XDG_CONFIG_HOME/gtk-3.0/bookmarks), which Nautilus, Nemo,
// Thunar, Caja and the GTK file chooser show, and KDE's places ($XDG_DATA_HOME/user-places.xbel),
// which Dolphin and KDE's file dialogs show. Each operation reads the files afresh and rewrites one
// only when it changes; a file that cannot be read or parsed is left untouched and counts as no
// list.
struct FinderSidebar {
    // Whether some favourite of either list resolves to the same folder as `url`.
    static bool contains(const platform::URL& url);
    // Puts `url` into each list that does not hold it yet, after its last favourite, with the name
    // "Pandrel"; a list without favourites gets nothing (there is no favourite to follow). Whether
    // some list holds it afterwards.
    static bool add(const platform::URL& url);
    // Takes out of each list every favourite that resolves to the same folder as `url`.
    static void remove(const platform::URL& url);

    static std::filesystem::path bookmarksFile();
    static std::filesystem::path placesFile();

    // The local folder a favourite's URI names, with "." and ".." resolved and no slash at the
    // end; nullopt for what does not resolve to a local file URL. Two favourites match when these
    // are equal.
    static std::optional<std::filesystem::path> standardized(std::string_view uri);
};

} // namespace pandrel
