#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel {

// GTK's bookmarks file, the sidebar favourites of GTK file managers and file choosers: one bookmark
// a line, its URI, then optionally a space and a name. Lines are kept as they are; only the ones
// added or removed change.
class BookmarksFile {
public:
    struct Item {
        std::string uri;  // as written, up to the first space
        std::size_t line; // its index in the file's lines
    };

    // The file as it is now; a missing file is an empty list. nullopt when it cannot be read or
    // parsed.
    static std::optional<BookmarksFile> open(const std::filesystem::path& file);

    // Every bookmark, in the file's order (blank lines are none).
    const std::vector<Item>& items() const { return items_; }

    // Puts "uri name" on the line after the last bookmark.
    void append(std::string_view uri, std::string_view name);
    // Takes out every bookmark whose URI satisfies `matches`; how many went.
    std::size_t removeIf(const std::function<bool(const std::string&)>& matches);

    // Writes the lines back over the file; false when that failed.
    bool save() const;

private:
    BookmarksFile(std::filesystem::path file, std::string_view bytes);
    void index();

    std::filesystem::path file_;
    std::vector<std::string> lines_;
    bool endsWithNewline_ = true;
    std::vector<Item> items_;
};

} // namespace pandrel
