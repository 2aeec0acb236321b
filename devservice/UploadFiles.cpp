/*
 * Validates the files a transfer or vault upload announces and handles the TUS uploads behind
 * them: checking they are finished, moving their bytes to kept contents, or discarding them.
 */
#include "devservice/UploadFiles.h"

#include "devservice/HttpError.h"
#include "devservice/Names.h"
#include "devservice/Random.h"

namespace pandrel::devservice {

std::vector<UploadFile> UploadFiles::announced(const Fields& body) {
    const std::vector<Fields> entries = body.objects("files");
    if (entries.size() > mostFiles)
        throw HttpError::badRequest("at most " + std::to_string(mostFiles) + " files at once");
    std::vector<UploadFile> files;
    for (const Fields& entry : entries) {
        UploadFile file{.fileId = Random::hex(16), .name = entry.text("name"), .type = entry.text("type")};
        Names::check(file.name);
        if (file.type.empty())
            file.type = "application/octet-stream";
        file.size = entry.integer("size");
        if (file.size < 0 || file.size > largestFile)
            throw HttpError::badRequest("a file size must be from 0 to " + std::to_string(largestFile));
        files.push_back(file);
    }
    return files;
}

std::int64_t UploadFiles::total(const std::vector<UploadFile>& files) {
    // At most 1000 entries of at most 2^44 bytes each, so the sum peaks near 2^54 and cannot
    // overflow int64.
    std::int64_t sum = 0;
    for (const UploadFile& file : files)
        sum += file.size;
    return sum;
}

void UploadFiles::requireFinished(const State& state, const std::vector<UploadFile>& files) {
    for (const UploadFile& file : files) {
        const TusUpload* upload = state.uploads.find(file.tusId);
        // A file with no upload record, never created or already kept, is refused with its name in
        // the message.
        if (!upload || !upload->finished())
            throw HttpError::badRequest("the upload of \"" + file.name + "\" is not finished");
    }
}

void UploadFiles::keep(State& state, const Store& store, const UploadFile& file,
                       const std::filesystem::path& contents) {
    // rename throws filesystem_error on failure, before the record is erased, so the upload stays
    // findable.
    std::filesystem::rename(store.upload(file.tusId), contents);
    state.uploads.erase(file.tusId);
}

void UploadFiles::discard(State& state, const Store& store, const std::vector<UploadFile>& files) {
    for (const UploadFile& file : files) {
        if (file.tusId.empty())
            continue;
        // Removal errors are ignored so a byte file already gone does not stop the rest.
        std::error_code ignored;
        std::filesystem::remove(store.upload(file.tusId), ignored);
        state.uploads.erase(file.tusId);
    }
}

} // namespace pandrel::devservice
