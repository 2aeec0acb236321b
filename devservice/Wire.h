#pragma once

#include "devservice/State.h"

#include <nlohmann/json.hpp>

namespace pandrel::devservice {

// The JSON replies of the service, member names exactly as the client reads them.
struct Wire {
    static nlohmann::json user(const Account& account);
    static nlohmann::json profile(const Account& account);
    static nlohmann::json folder(const Node& node);
    static nlohmann::json file(const Node& node);
    static nlohmann::json item(const Node& node);
    static nlohmann::json deleted(const Tombstone& tombstone);
    static nlohmann::json transfer(const Transfer& transfer, Millis now);
    // idKey: "transfer_id" or "vault_upload_id".
    static nlohmann::json createdUpload(const std::string& idKey, const std::string& id,
                                        const std::string& token, const std::vector<UploadFile>& files);
};

} // namespace pandrel::devservice
