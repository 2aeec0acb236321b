#pragma once

#include "devservice/Fields.h"
#include "devservice/State.h"
#include "devservice/Store.h"

#include <vector>

namespace pandrel::devservice {

// The files a transfer or a vault upload announces, and what becomes of their TUS uploads.
struct UploadFiles {
    static constexpr std::size_t mostFiles = 1000;
    static constexpr std::int64_t largestFile = std::int64_t{1} << 44; // 16 TiB

    // The entries of the body's "files": each with "name", "size" and "type", and a new file id.
    static std::vector<UploadFile> announced(const Fields& body);
    static std::int64_t total(const std::vector<UploadFile>& files);
    // Refuses with 400 unless the upload of every file holds all its bytes.
    static void requireFinished(const State& state, const std::vector<UploadFile>& files);
    // Moves the bytes of a finished upload to where its contents are kept, and forgets the upload.
    static void keep(State& state, const Store& store, const UploadFile& file,
                     const std::filesystem::path& contents);
    // Forgets the uploads of the files, and their bytes.
    static void discard(State& state, const Store& store, const std::vector<UploadFile>& files);
};

} // namespace pandrel::devservice
