#pragma once

#include "platform/json/JSONReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

// The reply that opens an upload: for a transfer (transferId) or for the vault (vaultUploadId).
struct CreatedUpload {
    // One announced file as the service registered it.
    struct File {
        std::string fileId;
        std::string filename;
        std::int64_t size = 0;

        static File decode(const platform::JSONReader& r);
    };

    std::optional<std::string> transferId;
    std::optional<std::string> vaultUploadId;
    std::string tusEndpoint; // where the TUS uploads are created
    std::string uploadToken; // sent with each file's TUS metadata
    std::vector<File> files;

    static CreatedUpload decode(const platform::JSONReader& r);
};

} // namespace tovik
