#include "fileprovider/ContentDownload.h"

#include "kit/client/APIError.h"
#include "kit/model/AppConfig.h"
#include "platform/core/Directories.h"
#include "platform/core/FreeSpace.h"
#include "platform/core/PrivateFiles.h"
#include "platform/http/HTTPSession.h"

#include <cerrno>
#include <system_error>

namespace pandrel {

std::filesystem::path ContentDownload::directory(const std::string& domain) {
    if (domain.empty())
        throw std::system_error(EINVAL, std::generic_category(),
                                "A domain without an identifier has no downloads.");
    auto container = platform::containerForAppGroup(tovik::AppConfig::appGroup);
    if (!container)
        throw std::system_error(ENOENT, std::generic_category(), "The app-group container cannot be made.");
    // One path segment, whatever the identifier holds.
    auto folder = *container / "downloads" / platform::URL::pathSegment(domain);
    platform::PrivateFiles::makeFolder(folder);
    return folder;
}

void ContentDownload::removeLeftovers(const std::string& domain) {
    try {
        platform::HTTPSession::removeAbandonedDownloads(directory(domain));
    } catch (const std::exception&) {
        // No folder, no leftovers; a fetch reports why the folder cannot be made.
    }
}

std::filesystem::path ContentDownload::fetch(const platform::URL& url, std::optional<std::uint64_t> maximum,
                                             const std::string& domain) {
    // The contents as stored, never more than the item holds, nor more than the disk has room for
    // above its floor: a server that sends more (or a compressed body that expands) cannot fill
    // the disk.
    platform::HTTPRequest request(url);
    request.setValue("identity", "Accept-Encoding");
    request.maximumReplySize = maximum;
    request.freeSpaceFloor = platform::FreeSpace::floor;
    // A download that cannot be transferred fails like the service's own requests do, so that the
    // file manager hears "server unreachable" rather than an error it does not know. A local file
    // that cannot be made or written is a file error.
    auto result = [&] {
        try {
            return platform::HTTPSession::shared().download(request, directory(domain));
        } catch (const platform::TransportError& e) {
            if (e.isReplyTooLarge())
                throw LargerThanItem();
            throw tovik::APIError::transport(e.what());
        }
    }();
    const long status = result.response.statusCode;
    if (status < 200 || status > 299) {
        std::error_code ignored;
        std::filesystem::remove(result.file, ignored);
        throw tovik::APIError::server(status, "Something went wrong (" + std::to_string(status) + ").");
    }
    return result.file;
}

} // namespace pandrel
