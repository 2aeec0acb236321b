#include "kit/client/TusUploader.h"

#include "kit/model/AppConfig.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovik {
namespace {

constexpr std::string_view tusVersion = "1.0.0";
// Replies in a row that do not move past the highest offset reached before the upload is given
// up: a server that stores nothing, or sends the offset back and forth, would otherwise keep the
// loop going for ever. A server that takes less than a chunk at a time moves on, however slowly.
constexpr int maxStalls = 3;
// The most bytes of a reply's body: a TUS reply says all it has in its status and headers, and a
// body, which nothing reads, holds a short text at most. One that runs past it ends the upload.
constexpr std::uint64_t maximumReplySize = 64 << 10;

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    auto put = [&](std::string& out, std::uint32_t n, std::size_t count) {
        for (std::size_t k = 0; k < 4; ++k)
            out += k < count ? alphabet[(n >> (18 - 6 * k)) & 63] : '=';
    };
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
        put(out, at(i) << 16 | at(i + 1) << 8 | at(i + 2), 4);
    if (std::size_t rest = bytes.size() - i; rest > 0)
        put(out, at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0), rest + 1);
    return out;
}

// An optional "+" or "-", then digits only, within the range of a 64-bit integer.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The file, open for the whole upload. The session reads each chunk through /proc/self/fd, so
// every byte comes from the file opened here even when its path is replaced meanwhile.
class Source {
public:
    explicit Source(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "open " + path.string());
    }
    ~Source() { ::close(fd_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    std::int64_t size() const {
        struct stat s {};
        if (::fstat(fd_, &s) != 0)
            throw std::system_error(errno, std::generic_category(), "fstat");
        return s.st_size;
    }

private:
    int fd_;
};

platform::HTTPRequest patchRequest(const platform::URL& url, std::int64_t offset) {
    platform::HTTPRequest r(url, "PATCH");
    r.timeoutInterval = 60;
    r.maximumReplySize = maximumReplySize;
    // The file's contents go where the service said, and nowhere else.
    r.staysWithinOrigin = true;
    r.setValue(AppConfig::userAgent, "User-Agent");
    r.setValue(tusVersion, "Tus-Resumable");
    r.setValue(std::to_string(offset), "Upload-Offset");
    r.setValue("application/offset+octet-stream", "Content-Type");
    return r;
}

APIError stopped(const platform::HTTPResponse& response) {
    return APIError::server(response.statusCode, "Upload stopped.");
}

// The reply to a request of the upload; one whose body runs past the bound is a reply that does not
// follow the protocol, and fails as such with `message`.
template <class Send>
platform::HTTPSession::DataResult reply(Send&& send, const char* message) {
    try {
        return send();
    } catch (const platform::TransportError& e) {
        if (e.isReplyTooLarge())
            throw APIError::server(e.statusCode(), message);
        throw;
    }
}

// The offset of a 204 reply, which can never lie outside the file.
std::int64_t acceptedOffset(const platform::HTTPResponse& response, std::int64_t size) {
    auto header = response.value("Upload-Offset");
    auto offset = header ? decimal(*header) : std::nullopt;
    if (response.statusCode != 204 || !offset || *offset < 0 || *offset > size)
        throw stopped(response);
    return *offset;
}

} // namespace

void TusUploader::setChunkSize(std::int64_t size) {
    if (size < 1)
        throw std::invalid_argument("chunk size must be positive");
    chunkSize_ = size;
}

std::string TusUploader::encode(const Metadata& metadata) {
    std::string out;
    for (const auto& [key, value] : metadata) {
        if (!out.empty())
            out += ',';
        out += key + ' ' + base64(value);
    }
    return out;
}

platform::HTTPRequest TusUploader::creationRequest(std::int64_t size, std::string_view endpoint,
                                                   const Metadata& metadata) const {
    platform::HTTPRequest r = api_.request("POST", endpoint);
    r.maximumReplySize = maximumReplySize;
    // The metadata holds the upload's token: it goes to the service and nowhere else.
    r.staysWithinOrigin = true;
    r.setValue(tusVersion, "Tus-Resumable");
    r.setValue(std::to_string(size), "Upload-Length");
    r.setValue(encode(metadata), "Upload-Metadata");
    return r;
}

platform::URL TusUploader::create(std::int64_t size, std::string_view endpoint,
                                  const Metadata& metadata) const {
    constexpr const char* notStarted = "Upload could not start.";
    auto created =
        reply([&] { return api_.session().data(creationRequest(size, endpoint, metadata)); }, notStarted);
    // The upload may live on another origin than the service's: the service, which names it,
    // has the file's contents anyway, and the PATCHes carry no credentials.
    if (created.response.statusCode == 201)
        if (auto location = created.response.value("Location"))
            if (auto url = platform::URL::resolve(*location, api_.server()))
                return *url;
    throw APIError::server(created.response.statusCode, notStarted);
}

void TusUploader::upload(const std::filesystem::path& file, std::string_view endpoint,
                         const Metadata& metadata, const Progress& progress) const {
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    const platform::URL location = create(size, endpoint, metadata);
    const Source source(file);
    std::int64_t offset = 0;
    std::int64_t highest = 0;
    int stalls = 0;
    for (;;) {
        // Never more than announced, never more than the file holds now.
        std::int64_t length = std::clamp<std::int64_t>(std::min(size, source.size()) - offset, 0, chunkSize_);
        auto patched = reply(
            [&] {
                return api_.session().upload(patchRequest(location, offset),
                                             platform::FileRange{source.path(),
                                                                 static_cast<std::uint64_t>(offset),
                                                                 static_cast<std::uint64_t>(length)});
            },
            "Upload stopped.");
        std::int64_t next = acceptedOffset(patched.response, size);
        stalls = next > highest ? 0 : stalls + 1;
        if (stalls == maxStalls)
            throw stopped(patched.response);
        highest = std::max(highest, next);
        if (progress)
            progress(next);
        if (size == 0 || next >= size)
            return;
        offset = next;
    }
}

} // namespace tovik
