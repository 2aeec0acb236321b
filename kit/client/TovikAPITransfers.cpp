/*
 * Transfer endpoints, and the whole sending of a transfer. sendTransfer measures the local files
 * and announces them through createTransfer. It then pushes each file over TUS with the ids the
 * service returned, completes the transfer and builds its public link from the returned slug.
 * Bodies are built by small local structs whose toJSON writes members in a fixed order and leaves
 * out absent optionals.
 */
#include "kit/client/RequestBody.h"
#include "kit/client/TovikAPI.h"
#include "kit/client/TusUploader.h"
#include "kit/model/CompletedTransfer.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/MimeType.h"
#include "kit/model/Transfer.h"
#include "kit/model/TransferFiles.h"
#include "kit/model/TransferList.h"

#include <algorithm>

namespace tovik {

TransferList TovikAPI::transfers(std::int64_t limit, std::int64_t offset) const {
    return send<TransferList>("GET", "api/transfers",
                              {{"limit", std::to_string(limit)}, {"offset", std::to_string(offset)}});
}

TransferList TovikAPI::vaultLinks(std::int64_t limit) const {
    return send<TransferList>("GET", "api/transfers/vault-links", {{"limit", std::to_string(limit)}});
}

std::vector<TransferFile> TovikAPI::transferFiles(const std::string& id) const {
    // Only the reply's files member is kept; the id goes through segment() so that it stays one
    // path segment.
    return send<TransferFiles>("GET", "api/transfers/mine/" + segment(id) + "/files").files;
}

CreatedUpload TovikAPI::createTransfer(const std::vector<FileInfo>& files,
                                       const std::optional<std::string>& title,
                                       const std::optional<std::string>& message,
                                       const std::optional<std::string>& password) const {
    struct F {
        const FileInfo& file;
        nlohmann::ordered_json toJSON() const {
            return {{"name", file.name}, {"size", file.size}, {"type", file.type}};
        }
    };
    struct Body {
        const std::vector<FileInfo>& files;
        const std::optional<std::string>& title;
        const std::optional<std::string>& message;
        const std::optional<std::string>& password;
        nlohmann::ordered_json toJSON() const {
            // files is always present, as an empty array when there are none; title, message and
            // password appear only when set.
            nlohmann::ordered_json body = {{"files", nlohmann::ordered_json::array()}};
            for (const auto& f : files)
                body["files"].push_back(F{f}.toJSON());
            putIfPresent(body, "title", title);
            putIfPresent(body, "message", message);
            putIfPresent(body, "password", password);
            return body;
        }
    };
    return send<CreatedUpload>("POST", "api/transfers", {}, Body{files, title, message, password}.toJSON());
}

CompletedTransfer TovikAPI::completeTransfer(const std::string& id) const {
    return send<CompletedTransfer>("POST", "api/transfers/" + segment(id) + "/complete");
}

void TovikAPI::emailTransfer(const std::string& id, const std::vector<std::string>& recipients,
                             const std::optional<std::string>& message) const {
    struct Body {
        const std::vector<std::string>& recipients;
        const std::optional<std::string>& message;
        nlohmann::ordered_json toJSON() const {
            nlohmann::ordered_json body = {{"recipients", recipients}};
            putIfPresent(body, "message", message);
            return body;
        }
    };
    send<Empty>("POST", "api/transfers/" + segment(id) + "/send-email", {},
                Body{recipients, message}.toJSON());
}

void TovikAPI::deleteTransfer(const std::string& id) const {
    send<Empty>("DELETE", "api/transfers/" + segment(id));
}

std::string TovikAPI::mimeTypeOfName(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    // extension() keeps the leading dot, so "a.tar.gz" gives ".gz" and mimeType gets "gz"; a name
    // without an extension passes an empty string.
    return mimeType(extension.empty() ? extension : extension.substr(1));
}

TovikAPI::FileInfo TovikAPI::fileInfo(const std::filesystem::path& file) {
    std::error_code error;
    // This error_code overload does not throw: an unreadable file is announced with size 0
    // instead.
    auto size = std::filesystem::file_size(file, error);
    return {file.filename().string(), error ? 0 : static_cast<std::int64_t>(size), mimeTypeOfName(file)};
}

platform::URL TovikAPI::sendTransfer(const std::vector<std::filesystem::path>& files,
                                     const std::optional<std::string>& title,
                                     const std::optional<std::string>& password,
                                     const std::function<void(double)>& progress) const {
    std::vector<FileInfo> infos;
    std::int64_t total = 0;
    for (const auto& f : files) {
        infos.push_back(fileInfo(f));
        total += infos.back().size;
    }
    // Guards the division: with a total of 0 or 1 the offsets are divided by 1, so an all-empty
    // set reports 0 instead of NaN.
    const double denominator = total < 2 ? 1.0 : static_cast<double>(total);

    CreatedUpload created = createTransfer(infos, title, std::nullopt, password);
    if (!created.transferId)
        throw APIError::transport("The server did not open a transfer.");

    std::int64_t done = 0;
    const TusUploader uploader(*this);
    // Local files pair with the service's entries by position; when the two lists differ in
    // length, the extras on the longer side are skipped.
    for (std::size_t i = 0; i < std::min(created.files.size(), files.size()); ++i) {
        const auto& entry = created.files[i];
        // The metadata ties each upload to its transfer and file entry; the type is the locally
        // derived one, not one from the service.
        uploader.upload(files[i], created.tusEndpoint,
                        {{"transfer_id", *created.transferId},
                         {"file_id", entry.fileId},
                         {"upload_token", created.uploadToken},
                         {"filename", entry.filename},
                         {"filetype", infos[i].type}},
                        [&](std::int64_t offset) {
                            // done holds the sizes of the files already sent: with files of 100
                            // and 300 bytes, offset 50 in the second reports 150/400 = 0.375.
                            if (progress)
                                progress(static_cast<double>(done + offset) / denominator);
                        });
        // Adds the announced size rather than the bytes sent, so the next file's fractions start
        // where this one's length ends.
        done += infos[i].size;
    }

    auto completed = completeTransfer(*created.transferId);
    // A missing slug, or one that publicLink cannot turn into a URL under this client's server,
    // ends in the error below.
    if (auto link = completed.linkSlug ? Transfer::publicLink(*completed.linkSlug, server_) : std::nullopt)
        return *link;
    throw APIError::transport("The transfer has no link.");
}

} // namespace tovik
