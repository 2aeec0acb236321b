/*
 * Implements TUS creation and upload for announced files: POST /tus ties a new upload to a file
 * announced by a transfer or vault upload, PATCH appends bytes at the current offset, HEAD reports
 * the offset, and OPTIONS describes the server. Upload records live in the store while their bytes
 * go to the store's upload folder. A PATCH claims the upload in one change, writes outside the
 * lock, and releases it in another, so the busy flag must be cleared on every path.
 */
#include "devservice/BodyWriter.h"
#include "devservice/HttpError.h"
#include "devservice/Random.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/TusMetadata.h"
#include "devservice/UploadFiles.h"

#include <charconv>
#include <fstream>

namespace pandrel::devservice {
namespace {

// Every TUS reply names the protocol; a request that does not speak it is refused with 412.
void speakTus(const httplib::Request& request, httplib::Response& response) {
    // The headers are set before the check, so they are already on the response when the 412 is
    // thrown.
    response.set_header("Tus-Resumable", "1.0.0");
    response.set_header("Tus-Version", "1.0.0");
    if (request.get_header_value("Tus-Resumable") != "1.0.0")
        throw HttpError(412, "Tus-Resumable must be 1.0.0");
}

std::int64_t headerNumber(const httplib::Request& request, const char* name) {
    const std::string text = request.get_header_value(name);
    std::int64_t value = -1;
    // from_chars also reads a leading '-', hence value < 0; overflow sets an error and trailing
    // text leaves end short, so "12abc", "-3" and an absent header all answer 400.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        throw HttpError::badRequest(std::string(name) + " must be a decimal number");
    return value;
}

std::string value(const std::map<std::string, std::string>& metadata, const std::string& key) {
    auto found = metadata.find(key);
    if (found == metadata.end())
        throw HttpError::badRequest("Upload-Metadata has no \"" + key + "\"");
    return found->second;
}

UploadFile& findFile(std::vector<UploadFile>& files, const std::string& id) {
    for (UploadFile& file : files)
        if (file.fileId == id)
            return file;
    throw HttpError::notFound("the upload announced no file " + id);
}

// The announced file that the metadata names, through the transfer or vault upload and its token.
UploadFile& announcedFile(State& state, const std::map<std::string, std::string>& metadata) {
    const std::string token = value(metadata, "upload_token");
    const HttpError wrongToken(403, "the upload token does not fit");
    // The presence of vault_upload_id picks a vault upload, which then needs vault_file_id;
    // otherwise transfer_id and file_id name a transfer still "uploading". A wrong token answers
    // 403 only once the record is found.
    if (metadata.contains("vault_upload_id")) {
        VaultUpload* upload = state.vaultUploads.find(value(metadata, "vault_upload_id"));
        if (!upload)
            throw HttpError::notFound("no such vault upload");
        if (upload->uploadToken != token)
            throw wrongToken;
        return findFile(upload->files, value(metadata, "vault_file_id"));
    }
    Transfer* transfer = state.transfers.find(value(metadata, "transfer_id"));
    if (!transfer || transfer->status != "uploading")
        throw HttpError::notFound("no such transfer, or it is complete");
    if (transfer->uploadToken != token)
        throw wrongToken;
    return findFile(transfer->files, value(metadata, "file_id"));
}

void create(Service& service, const Call& call, httplib::Response& response) {
    const httplib::Request& request = call.request();
    speakTus(request, response);
    const std::int64_t length = headerNumber(request, "Upload-Length");
    // A missing header parses as an empty map, so value() then refuses it for lacking
    // upload_token.
    const auto metadata = TusMetadata::parse(request.get_header_value("Upload-Metadata"));
    const TusUpload upload{.id = Random::hex(24), .length = length, .offset = 0, .metadata = metadata};
    Store& store = service.store();
    service.store().change([&](State& state) {
        UploadFile& file = announcedFile(state, metadata);
        if (length != file.size)
            throw HttpError::badRequest("Upload-Length must be the announced size, " +
                                        std::to_string(file.size));
        // A new creation for the same file starts it over.
        UploadFiles::discard(state, store, {file});
        // Creates the empty byte file that PATCH appends to.
        std::ofstream(store.upload(upload.id), std::ios::binary);
        state.uploads.put(upload);
        file.tusId = upload.id;
    });
    response.status = 201;
    response.set_header("Location", "/tus/" + upload.id);
}

// Marks the upload as written to (409 when the offset is not where it stands, or a PATCH is writing).
std::int64_t claim(Store& store, const std::string& id, std::int64_t offset) {
    return store.change([&](State& state) {
        TusUpload* upload = state.uploads.find(id);
        if (!upload)
            throw HttpError::notFound("no such upload");
        if (upload->busy)
            throw HttpError::conflict("another request is writing this upload");
        if (offset != upload->offset)
            throw HttpError::conflict("Upload-Offset must be " + std::to_string(upload->offset));
        upload->busy = true;
        // The length returned bounds the write: a PATCH may add at most length minus offset bytes.
        return upload->length;
    });
}

// Stores the new offset and clears busy; a 404 here means a new creation discarded this upload
// while the PATCH wrote.
std::int64_t release(Store& store, const std::string& id, std::int64_t offset) {
    return store.change([&](State& state) {
        TusUpload* upload = state.uploads.find(id);
        if (!upload)
            throw HttpError::notFound("the upload was started over");
        upload->offset = offset;
        upload->busy = false;
        return offset;
    });
}

void patch(Service& service, const httplib::Request& request, httplib::Response& response,
           const httplib::ContentReader& reader) {
    speakTus(request, response);
    if (request.get_header_value("Content-Type") != "application/offset+octet-stream")
        throw HttpError(415, "Content-Type must be application/offset+octet-stream");
    const std::string id = request.matches[1].str();
    const std::int64_t offset = headerNumber(request, "Upload-Offset");
    // Claiming first keeps two PATCHes from appending at the same offset.
    const std::int64_t length = claim(service.store(), id, offset);
    BodyWriter::Result result;
    try {
        result = BodyWriter::append(reader, service.store().upload(id), offset, length - offset);
    } catch (...) {
        // A failed write releases the upload at its old offset, so the client can resume and busy
        // does not stick.
        release(service.store(), id, offset);
        throw;
    }
    // Example: offset 40 and 30 bytes written store and report 70. Bytes written before a too-long
    // body still count, and the 400 carries the new offset.
    const std::int64_t held = release(service.store(), id, offset + result.written);
    response.set_header("Upload-Offset", std::to_string(held));
    if (result.tooLong)
        throw HttpError::badRequest("the body goes past Upload-Length");
    response.status = 204;
}

void head(Service& service, const Call& call, httplib::Response& response) {
    // The route is registered for GET, but only HEAD is answered; a plain GET gets 405.
    if (call.request().method != "HEAD")
        throw HttpError(405, "an upload answers HEAD and PATCH");
    speakTus(call.request(), response);
    const TusUpload upload = service.store().read([&](const State& state) {
        const TusUpload* upload = state.uploads.find(call.param(1));
        if (!upload)
            throw HttpError::notFound("no such upload");
        return *upload;
    });
    response.set_header("Upload-Offset", std::to_string(upload.offset));
    response.set_header("Upload-Length", std::to_string(upload.length));
    response.set_header("Cache-Control", "no-store");
    response.status = 200;
}

// Answers OPTIONS without requiring Tus-Resumable, advertising only the creation extension and the
// largest announced file size as Tus-Max-Size.
void describe(const Call&, httplib::Response& response) {
    response.set_header("Tus-Resumable", "1.0.0");
    response.set_header("Tus-Version", "1.0.0");
    response.set_header("Tus-Extension", "creation");
    response.set_header("Tus-Max-Size", std::to_string(UploadFiles::largestFile));
    response.status = 204;
}

} // namespace

void Routes::tus(Router& router, Service& service) {
    // Upload URLs take an id of hex digits only; anything else matches no route.
    const std::string upload = "/tus/([0-9a-f]+)";
    router.options("/tus", describe);
    router.options(upload, describe);
    router.post("/tus", [&service](const Call& call, httplib::Response& response) {
        create(service, call, response);
    });
    router.get(upload,
               [&service](const Call& call, httplib::Response& response) { head(service, call, response); });
    // The content reader is handed to BodyWriter, which reads the body from it and appends to the
    // upload's file.
    router.streamedPatch(upload, [&service](const httplib::Request& request, httplib::Response& response,
                                            const httplib::ContentReader& reader) {
        patch(service, request, response, reader);
    });
}

} // namespace pandrel::devservice
