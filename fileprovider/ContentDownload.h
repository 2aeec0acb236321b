#pragma once

#include "platform/url/URL.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace pandrel {

// Fetched file contents on their way to the system. Each download gets a new file with a random
// name in a folder of the domain's own, "downloads/<domain>" in the app-group container; no item id
// or name ever becomes part of its path. The system takes the file over once it is handed back.
struct ContentDownload {
    // The domain's folder (made private to the user when missing). Throws std::system_error when it
    // cannot be made.
    static std::filesystem::path directory(const std::string& domain);

    // Removes the domain's downloads that no host took (a crash mid-fetch, or after the answer and
    // before the host took the file); fetches under way are left alone. Never fails.
    static void removeLeftovers(const std::string& domain);

    // The reply ran past the item's size: the file changed on the service since it was looked up,
    // or the service does not send what its record says.
    struct LargerThanItem : std::runtime_error {
        LargerThanItem() : std::runtime_error("The file on the service is larger than its record says.") {}
    };

    // Streams the body at `url` to a new file in directory(domain) with a plain request: no headers of
    // the client, no token, no compression, no more than `maximum` bytes when one is given, and
    // never so many that the disk would keep less than platform::FreeSpace::floor free. A reply
    // outside 200–299 throws APIError::server(status, "Something went wrong (N)."), one that runs
    // past the maximum LargerThanItem, one the disk has no room for std::system_error ENOSPC ("not
    // enough space"), a transfer that fails APIError::transport, a local file that fails
    // std::system_error; none leaves a file behind.
    static std::filesystem::path fetch(const platform::URL& url, std::optional<std::uint64_t> maximum,
                                       const std::string& domain);
};

} // namespace pandrel
