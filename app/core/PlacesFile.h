#pragma once

#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel {

// KDE's places (user-places.xbel), the sidebar of Dolphin and of KDE's file dialogs: an XBEL
// document whose top-level bookmark elements are the places. The text is edited in place, so that
// everything but the bookmarks added or removed stays as it was, byte for byte.
class PlacesFile {
public:
    // The file as it is now; nullopt when it does not exist or cannot be read or parsed.
    static std::optional<PlacesFile> open(const std::filesystem::path& file);

    // The href of every top-level bookmark, in the document's order.
    std::vector<std::string> hrefs() const;

    // Puts a bookmark of `href` titled `title` after the last top-level bookmark.
    void append(std::string_view href, std::string_view title);
    // Takes out every top-level bookmark whose href satisfies `matches`, each with its line; how
    // many went.
    std::size_t removeIf(const std::function<bool(const std::string&)>& matches);

    bool save() const;

private:
    struct Bookmark {
        qsizetype start, end; // the element's characters in text_
        std::string href;
    };
    PlacesFile(std::filesystem::path file, QString text) : file_(std::move(file)), text_(std::move(text)) {}
    // Finds the top-level bookmarks and where the next one goes; false when the text is not XBEL.
    bool index();

    std::filesystem::path file_;
    QString text_;
    std::vector<Bookmark> bookmarks_;
    qsizetype insertAt_ = 0; // after the last bookmark, else right inside the root element
};

} // namespace pandrel
