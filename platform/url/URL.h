#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An absolute URL, held in the canonical form of libcurl's URL parser, with percent escapes in
// upper case.
class URL {
public:
    using QueryItems = std::vector<std::pair<std::string, std::string>>;

    // An absolute URL with a scheme; nullopt for anything the parser refuses.
    static std::optional<URL> parse(std::string_view text);
    // An absolute http or https URL with a host: the only kind a service may live at.
    static std::optional<URL> parseWeb(std::string_view text);
    // A reference (absolute, or relative such as "/files/1") resolved against a base; nullopt for
    // one the parser refuses, and for an empty or blank one, which names nothing.
    static std::optional<URL> resolve(std::string_view reference, const URL& base);
    static URL fileURL(const std::filesystem::path& path);

    // One path segment: every byte but the unreserved ones percent-encoded, and "." and ".." made
    // literal, so that no value can add segments, a query or a fragment.
    static std::string pathSegment(std::string_view raw);
    // A query name or value, percent-encoded.
    static std::string queryComponent(std::string_view raw);

    // The path appended after this URL's path with exactly one slash between them. Slashes in
    // `path` separate segments; percent escapes in it are kept, other unsafe bytes are encoded.
    URL appendingPath(std::string_view path) const;
    // This URL with its query replaced by the items in the given order; no items, no "?".
    URL withQuery(const QueryItems& items) const;

    const std::string& absoluteString() const { return text_; }
    std::string scheme() const;
    std::string host() const;
    // Scheme, host and port in lower case ("https://example.com:443"), the port filled in where the
    // URL leaves it to the scheme: two URLs of one origin reach the same server.
    std::string origin() const;
    std::string path() const;  // as encoded
    std::string query() const; // as encoded, without "?"
    bool isFileURL() const { return scheme() == "file"; }
    // The decoded path of a file URL: every byte but NUL. Throws std::invalid_argument for a URL
    // that is not a file URL or whose path holds no file.
    std::filesystem::path filePath() const;

    friend bool operator==(const URL&, const URL&) = default;
    friend auto operator<=>(const URL&, const URL&) = default;

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string part(int which) const;

    std::string text_;
};

} // namespace platform
