/*
 * Wraps libcurl's URL API. Each method parses text_ into a fresh CURLU handle, reads or sets parts
 * on it, and builds a new URL from the full URL the handle gives back. Text read from a handle
 * passes through upperEscapes, so stored URLs hold upper-case escapes. The percent encoders and
 * the decoder are local and work on raw bytes.
 */
#include "platform/url/URL.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Handle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
    char* p = nullptr;
    ~CurlString() { curl_free(p); }
};

// Percent escapes with their hex digits in upper case, as RFC 3986 asks of producers: the parser
// writes the escapes it makes in lower case and keeps those it is given as they were.
std::string upperEscapes(std::string text) {
    // Stopping at i + 2 < size keeps both digit reads in range; i += 2 skips the digits just done,
    // so "%2f" becomes "%2F".
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '%' && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            text[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            text[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        }
    return text;
}

std::optional<std::string> get(CURLU* u, CURLUPart part, unsigned flags = 0) {
    CurlString s;
    // Any failure, or a null string, gives nullopt; callers fill in a default of their own.
    if (curl_url_get(u, part, &s.p, flags) != CURLUE_OK || !s.p)
        return std::nullopt;
    return upperEscapes(s.p);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any character outside 0-9 and a-f gives -1, so its escape is copied as literal text.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Every escape decoded to its byte; nullopt for a NUL, which no file name can hold.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = -1, low = -1;
        // A "%" without two hex digits after it is copied as it is: "100%" stays "100%".
        if (text[i] == '%' && i + 2 < text.size()) {
            high = hexValue(text[i + 1]);
            low = hexValue(text[i + 2]);
        }
        if (high < 0 || low < 0) {
            out += text[i];
            continue;
        }
        // "%00" fails the whole text rather than yielding a NUL byte.
        if (high == 0 && low == 0)
            return std::nullopt;
        // "%2F" gives high 2 and low 15, so byte 0x2F, "/".
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

// Blank: nothing but white space, which no reference can be.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

Handle handleFor(std::string_view text) {
    Handle h(curl_url());
    std::string s(text);
    // A copy gives libcurl a NUL-terminated string; CURLU_NON_SUPPORT_SCHEME lets schemes libcurl
    // cannot fetch parse too.
    if (!h || curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return h;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters a path may hold unencoded (RFC 3986 pchar and "/"), plus "%" of existing escapes.
bool pathSafe(unsigned char c) {
    static constexpr std::string_view extra = "!$&'()*+,;=:@/%";
    return unreserved(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
}

template <class Keep>
std::string encode(std::string_view raw, Keep keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    // A view of length 3 includes the NUL. A NUL would cut the c_str() handed to libcurl short, so
    // NUL, CR and LF are refused first.
    if (text.empty() || text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return std::nullopt;
    Handle h = handleFor(text);
    if (!h)
        return std::nullopt;
    // The text is rebuilt from the parsed parts, so only libcurl's canonical form is stored.
    auto full = get(h.get(), CURLUPART_URL);
    if (!full)
        return std::nullopt;
    return URL(*full);
}

std::optional<URL> URL::parseWeb(std::string_view text) {
    auto url = parse(text);
    if (!url)
        return std::nullopt;
    auto scheme = url->scheme();
    // A file or mailto URL, or an http URL without a host, is refused here.
    if ((scheme != "http" && scheme != "https") || url->host().empty())
        return std::nullopt;
    return url;
}

std::optional<URL> URL::resolve(std::string_view reference, const URL& base) {
    // An empty reference would stand for the base itself: a link that names nothing is no link.
    if (blank(reference) || reference.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return std::nullopt;
    Handle h = handleFor(base.text_);
    if (!h)
        return std::nullopt;
    std::string ref(reference);
    // Setting a URL on a handle that already holds one resolves it against that URL: a relative
    // reference is joined to it and an absolute one replaces it.
    if (curl_url_set(h.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto full = get(h.get(), CURLUPART_URL);
    if (!full)
        return std::nullopt;
    return URL(*full);
}

URL URL::fileURL(const std::filesystem::path& path) {
    // A relative path is taken from the current directory, and lexical_normal removes "." and ".."
    // segments.
    auto absolute = std::filesystem::absolute(path).lexically_normal().string();
    return URL("file://" + encode(absolute, [](unsigned char c) { return pathSafe(c) && c != '%'; }));
}

std::string URL::pathSegment(std::string_view raw) {
    // encode() keeps ".", so these two would otherwise stay dot segments that the parser removes.
    if (raw == ".")
        return "%2E";
    if (raw == "..")
        return "%2E%2E";
    return encode(raw, unreserved);
}

std::string URL::queryComponent(std::string_view raw) {
    return encode(raw, unreserved);
}

URL URL::appendingPath(std::string_view path) const {
    Handle h = handleFor(text_);
    std::string base = get(h.get(), CURLUPART_PATH).value_or("/");
    // Leading slashes are dropped so that one slash joins the parts: base "/v1" and "/files" give
    // "/v1/files".
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (base.empty() || base.back() != '/')
        base += '/';
    // pathSafe keeps "%", so escapes already in `path` stay as they are.
    std::string joined = base + encode(path, pathSafe);
    curl_url_set(h.get(), CURLUPART_PATH, joined.c_str(), 0);
    return URL(get(h.get(), CURLUPART_URL).value_or(text_));
}

URL URL::withQuery(const QueryItems& items) const {
    Handle h = handleFor(text_);
    std::string query;
    for (const auto& [name, value] : items) {
        if (!query.empty())
            query += '&';
        query += queryComponent(name) + "=" + queryComponent(value);
    }
    // A null query removes the query part, "?" included.
    curl_url_set(h.get(), CURLUPART_QUERY, query.empty() ? nullptr : query.c_str(), 0);
    return URL(get(h.get(), CURLUPART_URL).value_or(text_));
}

// `which` is a CURLUPart passed as int, so the header needs no curl include.
std::string URL::part(int which) const {
    Handle h = handleFor(text_);
    if (!h)
        return {};
    return get(h.get(), static_cast<CURLUPart>(which)).value_or("");
}

std::string URL::scheme() const {
    return part(CURLUPART_SCHEME);
}
std::string URL::host() const {
    return part(CURLUPART_HOST);
}
std::string URL::origin() const {
    Handle h = handleFor(text_);
    if (!h)
        return {};
    std::string origin = get(h.get(), CURLUPART_SCHEME).value_or("") + "://" +
                         get(h.get(), CURLUPART_HOST).value_or("") + ":" +
                         get(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}
std::string URL::path() const {
    return part(CURLUPART_PATH);
}
std::string URL::query() const {
    return part(CURLUPART_QUERY);
}

std::filesystem::path URL::filePath() const {
    if (!isFileURL())
        throw std::invalid_argument("Not a file URL: " + text_);
    // Decoded here rather than by the parser, which refuses control characters that a file name
    // may well hold.
    auto decoded = percentDecoded(path());
    // A NUL escape gives nullopt, and an empty path gives an empty string; both are refused.
    if (!decoded || decoded->empty())
        throw std::invalid_argument("Not a file path: " + text_);
    return *decoded;
}

} // namespace platform
