/*
 * Keeps the XBEL file as one string and records each top-level bookmark's character span and href,
 * plus an insertion point after the last bookmark, or just after the root start tag. append
 * inserts escaped markup at that point, and removeIf cuts spans back to front; both re-index
 * afterwards. save writes the text back, so everything outside the edits stays byte for byte.
 */
#include "app/core/PlacesFile.h"

#include "app/core/TextFile.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace pandrel {

std::optional<PlacesFile> PlacesFile::open(const std::filesystem::path& file) {
    auto contents = TextFile::read(file);
    // Unlike the bookmarks file, a missing places file gives no list, so add never creates one.
    if (!contents || !contents->exists)
        return std::nullopt;
    PlacesFile places(file, QString::fromStdString(contents->bytes));
    // A malformed file, or one with the wrong root, gives no list and is never rewritten.
    if (!places.index())
        return std::nullopt;
    return places;
}

bool PlacesFile::index() {
    bookmarks_.clear();
    QXmlStreamReader xml(text_);
    int depth = 0;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        auto token = xml.readNext();
        // Just after the token; for a start tag, which holds no '<' of its own, its '<' is the
        // last one before.
        const auto end = xml.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                // A second top-level element, or a root other than xbel, rejects the file.
                if (sawRoot || xml.name() != u"xbel")
                    return false;
                sawRoot = true;
                // Just after the root start tag, so new bookmarks land there until a bookmark is
                // seen.
                insertAt_ = end;
            } else if (depth == 1 && xml.name() == u"bookmark") {
                // The start is the '<' found before the reader's offset; end is filled in at the
                // matching end tag.
                bookmarks_.push_back(
                    {text_.lastIndexOf(u'<', end - 1), 0,
                     xml.attributes().value(QLatin1StringView("href")).toString().toStdString()});
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth == 1 && xml.name() == u"bookmark") {
                bookmarks_.back().end = end;
                // Each bookmark's end moves the insertion point, so appends follow the last
                // bookmark.
                insertAt_ = end;
            }
        }
    }
    return sawRoot && !xml.hasError();
}

std::vector<std::string> PlacesFile::hrefs() const {
    std::vector<std::string> out;
    for (const auto& b : bookmarks_)
        out.push_back(b.href);
    return out;
}

void PlacesFile::append(std::string_view href, std::string_view title) {
    auto text = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toHtmlEscaped();
    };
    // A newline and a one-space indent open the element; removeIf strips exactly that again.
    const QString element = u"\n <bookmark href=\""_s + text(href) + u"\">\n  <title>"_s + text(title) +
                            u"</title>\n </bookmark>"_s;
    text_.insert(insertAt_, element);
    index();
}

std::size_t PlacesFile::removeIf(const std::function<bool(const std::string&)>& matches) {
    std::size_t removed = 0;
    // Back to front, so removing one span leaves the offsets of earlier spans valid.
    for (auto b = bookmarks_.rbegin(); b != bookmarks_.rend(); ++b) {
        if (!matches(b->href))
            continue;
        // The indentation before the element and the line break that opened its line go with it.
        auto start = b->start;
        // For "\n <bookmark…>", start moves back over the space and then the '\n', so the whole
        // line goes.
        while (start > 0 && (text_[start - 1] == u' ' || text_[start - 1] == u'\t'))
            --start;
        if (start > 0 && text_[start - 1] == u'\n')
            --start;
        text_.remove(start, b->end - start);
        ++removed;
    }
    if (removed)
        index();
    return removed;
}

bool PlacesFile::save() const {
    return TextFile::replace(file_, text_.toStdString());
}

} // namespace pandrel
