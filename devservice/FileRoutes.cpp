/*
 * Two file routes: GET /dl/<hex> streams a stored file named by a download ticket, and PUT
 * /sink/<name> writes a body straight to a sink file. The download gives httplib a content
 * provider that reads one piece at a time from an open stream. The upload goes through BodyWriter
 * as the body arrives, so neither route holds a whole file in memory.
 */
#include "devservice/BodyWriter.h"
#include "devservice/HttpError.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <memory>

namespace pandrel::devservice {
namespace {

// The most bytes read for one call of the content provider.
constexpr std::size_t piece = 256 * 1024;

// Streams a stored file with its length, a piece at a time.
void download(Service& service, const Call& call, httplib::Response& response) {
    const auto ticket = service.tickets().find(call.param(1));
    if (!ticket)
        throw HttpError::notFound("this download link has expired");
    // The stream and buffer are shared_ptrs because the provider runs after this function returns,
    // while httplib sends the response; the lambda's copies keep them alive.
    auto file = std::make_shared<std::ifstream>(ticket->path, std::ios::binary);
    std::error_code missing;
    const auto size = std::filesystem::file_size(ticket->path, missing);
    // A failed size lookup or a failed open both give 404.
    if (missing || !*file)
        throw HttpError::notFound("the file is gone");
    auto buffer = std::make_shared<std::vector<char>>(piece);
    const std::string type = ticket->type.empty() ? "application/octet-stream" : ticket->type;
    response.set_content_provider(
        size, type, [file, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Each call seeks to the offset httplib asks for and reads at most one piece; reading
            // nothing or a failed sink write returns false, which ends the response.
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer->data(), static_cast<std::streamsize>(std::min(length, buffer->size())));
            const auto got = file->gcount();
            return got > 0 && sink.write(buffer->data(), static_cast<std::size_t>(got));
        });
}

// Takes a body as fast as it comes and keeps it under the given name: a yardstick for uploads.
void sink(Service& service, const httplib::Request& request, httplib::Response& response,
          const httplib::ContentReader& reader) {
    const std::string name = request.matches[1].str();
    // The route's (.+) group makes name non-empty, so front() has a character to read.
    const bool plain =
        name.size() <= 128 && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        });
    if (!plain)
        throw HttpError::badRequest(
            "a sink name is letters, digits, '.', '_' and '-', and does not start with '.'");
    const auto result =
        BodyWriter::append(reader, service.store().sink(name), 0, std::numeric_limits<std::int64_t>::max());
    if (!result.complete)
        throw HttpError::badRequest("the body ended early");
    Router::reply(response, 201, {{"size", result.written}});
}

} // namespace

void Routes::files(Router& router, Service& service) {
    router.get("/dl/([0-9a-f]+)", [&service](const Call& call, httplib::Response& response) {
        download(service, call, response);
    });
    // streamedPut hands the handler a reader instead of a body already read.
    router.streamedPut("/sink/(.+)", [&service](const httplib::Request& request, httplib::Response& response,
                                                const httplib::ContentReader& reader) {
        sink(service, request, response, reader);
    });
}

} // namespace pandrel::devservice
