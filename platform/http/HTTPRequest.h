#pragma once

#include "platform/url/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Header fields in the order they were set; names compare without regard to case.
class HTTPHeaders {
public:
    // Sets a field, replacing any of the same name.
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    // Adds a field as received (a repeated name keeps the first value on lookup).
    void append(std::string name, std::string value) {
        fields_.emplace_back(std::move(name), std::move(value));
    }

    friend bool operator==(const HTTPHeaders&, const HTTPHeaders&) = default;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct HTTPRequest {
    explicit HTTPRequest(URL u, std::string m = "GET") : url(std::move(u)), method(std::move(m)) {}

    URL url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::string body;
    // Seconds without a byte moving before the transfer fails (not a limit on the whole transfer).
    double timeoutInterval = 60;
    // The most reply-body bytes taken, counted after content decoding: a reply that runs past it
    // fails with a TransportError. None: no limit.
    std::optional<std::uint64_t> maximumReplySize;
    // For a download: the free space its file never takes on the disk it is written to. A reply
    // that would leave less, as announced or as it arrives, fails with std::system_error ENOSPC
    // ("not enough space") before it does. None: the download may fill the disk.
    std::optional<std::uint64_t> freeSpaceFloor;
    // Redirects are followed within the request's origin (URL::origin) only: the reply of a
    // redirect to another origin is the answer, and nothing is sent there. For requests whose
    // headers or body belong to the server they were made for and to nobody else.
    bool staysWithinOrigin = false;

    void setValue(std::string_view value, std::string_view field) { headers.set(field, value); }
    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }
};

struct HTTPResponse {
    URL url;
    long statusCode = 0;
    HTTPHeaders headers;

    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }
};

} // namespace platform
