#pragma once

#include "platform/http/HTTPRequest.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace platform {

// A transfer that did not complete: no connection, a timeout, TLS, cancellation. what() is the
// text shown to the user.
class TransportError : public std::runtime_error {
public:
    TransportError(int code, const std::string& text, long statusCode = 0)
        : std::runtime_error(text), code_(code), statusCode_(statusCode) {}
    int code() const { return code_; } // libcurl's CURLcode
    // The reply ran past the request's maximumReplySize.
    bool isReplyTooLarge() const;
    // The status of the reply that was cut off; 0 when none came.
    long statusCode() const { return statusCode_; }

private:
    int code_;
    long statusCode_;
};

// Bytes of a file sent as a request body, streamed from disk.
struct FileRange {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One HTTP session per process over libcurl: connections, DNS answers and TLS sessions are shared
// between calls. Calls block the calling thread; a cancelled task (platform::Task) aborts its
// transfer with a TransportError. Redirects are followed (a POST becomes a GET on 301, 302 and 303;
// within the origin only for a request that stays there), TLS is always verified, and an
// Authorization header never follows a redirect to another host.
// A local file that cannot be read, created or written fails the call with std::system_error.
class HTTPSession {
public:
    static HTTPSession& shared();
    HTTPSession();
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    struct DataResult {
        std::string data;
        HTTPResponse response;
    };
    // The request with its in-memory body; the whole reply body in memory.
    DataResult data(const HTTPRequest& request);
    // The request with its body streamed from a file range (the request's own body is ignored).
    DataResult upload(const HTTPRequest& request, const FileRange& body);

    struct DownloadResult {
        std::filesystem::path file;
        HTTPResponse response;
    };
    // Streams the reply body to a new file "download-XXXXXX" in `directory` (created 0600); the
    // caller owns it. On a failed transfer the partial file is removed. While the transfer runs the
    // file is locked (flock), which tells it from a leftover.
    DownloadResult download(const HTTPRequest& request, const std::filesystem::path& directory);
    // Removes the download files in `directory` that no download in any process holds any more.
    static void removeAbandonedDownloads(const std::filesystem::path& directory);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
