#pragma once

#include "kit/client/TovikAPI.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tovik {

// Sends one local file to a TUS 1.0.0 endpoint of the service: one creation request, then PATCH
// requests of at most chunkSize() bytes, each streamed from the file. Nothing is resumed or retried.
class TusUploader {
public:
    using Metadata = std::map<std::string, std::string>;
    // The number of bytes the server reports it holds, after each accepted PATCH.
    using Progress = std::function<void(std::int64_t)>;

    static constexpr std::int64_t defaultChunkSize = 8'388'608; // 8 MiB

    explicit TusUploader(TovikAPI api) : api_(std::move(api)) {}

    const TovikAPI& api() const { return api_; }
    std::int64_t chunkSize() const { return chunkSize_; }
    void setChunkSize(std::int64_t size); // positive

    // Throws std::filesystem::filesystem_error / std::system_error when the file cannot be sized
    // or opened, platform::TransportError when a request cannot be transferred, and APIError
    // "Upload could not start." / "Upload stopped." when the server does not follow the protocol
    // (a reply whose body runs past 64 KiB among it). The PATCHes go where the creation's "Location"
    // says, also on another origin, and follow no redirect away from it.
    void upload(const std::filesystem::path& file, std::string_view endpoint, const Metadata& metadata,
                const Progress& progress) const;

    // The creation request: the client's POST to `endpoint` with "Tus-Resumable", "Upload-Length"
    // and "Upload-Metadata" (present also when empty), without a body.
    platform::HTTPRequest creationRequest(std::int64_t size, std::string_view endpoint,
                                          const Metadata& metadata) const;

    // The "Upload-Metadata" value: "key base64(value)" in ascending key order, joined by ",".
    static std::string encode(const Metadata& metadata);

private:
    platform::URL create(std::int64_t size, std::string_view endpoint, const Metadata& metadata) const;

    TovikAPI api_;
    std::int64_t chunkSize_ = defaultChunkSize;
};

} // namespace tovik
