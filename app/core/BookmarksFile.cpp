/*
 * Splits the bookmarks file into lines kept verbatim, plus an index of the lines that carry a URI.
 * append and removeIf edit the lines and then rebuild the index, and save joins the lines again,
 * keeping whether the file ended with a newline.
 */
#include "app/core/BookmarksFile.h"

#include "app/core/TextFile.h"

namespace pandrel {

std::optional<BookmarksFile> BookmarksFile::open(const std::filesystem::path& file) {
    auto contents = TextFile::read(file);
    if (!contents)
        return std::nullopt;
    return BookmarksFile(file, contents->bytes);
}

BookmarksFile::BookmarksFile(std::filesystem::path file, std::string_view bytes) : file_(std::move(file)) {
    // For example, "a\nb\n" sets the flag and trims to "a\nb", giving lines "a" and "b"; "a\nb"
    // gives the same lines with the flag cleared.
    endsWithNewline_ = bytes.empty() || bytes.back() == '\n';
    if (!bytes.empty() && endsWithNewline_)
        bytes.remove_suffix(1);
    // Empty input, or input that is only a newline, gives no lines at all instead of one empty
    // line.
    if (!bytes.empty() || !endsWithNewline_)
        for (std::size_t start = 0;;) {
            auto end = bytes.find('\n', start);
            lines_.emplace_back(bytes.substr(start, end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    index();
}

void BookmarksFile::index() {
    items_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (auto uri = lines_[i].substr(0, lines_[i].find(' ')); !uri.empty())
            items_.push_back({uri, i});
}

void BookmarksFile::append(std::string_view uri, std::string_view name) {
    // After the last bookmark, so trailing blank lines stay below it; with no bookmarks the line
    // goes at the end.
    auto at = items_.empty() ? lines_.size() : items_.back().line + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::string(uri) + " " + std::string(name));
    // A line that ends the file is followed by a newline when saved.
    if (at == lines_.size() - 1)
        endsWithNewline_ = true;
    index();
}

std::size_t BookmarksFile::removeIf(const std::function<bool(const std::string&)>& matches) {
    std::size_t removed = 0;
    // Back to front, so erasing a line never shifts the index of an item still to be visited.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item)
        if (matches(item->uri)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(item->line));
            ++removed;
        }
    if (removed)
        index();
    return removed;
}

bool BookmarksFile::save() const {
    std::string bytes;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        bytes += lines_[i];
        if (i + 1 < lines_.size() || endsWithNewline_)
            bytes += '\n';
    }
    return TextFile::replace(file_, bytes);
}

} // namespace pandrel
