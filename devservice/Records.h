#pragma once

#include "devservice/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pandrel::devservice {

using Millis = Clock::Millis;

struct Account {
    std::string id{}, email{}, tier = "free", firstName{}, lastName{};
    Millis createdAt = 0;
};

struct Session {
    std::string token{}, accountId{};
    Millis expiresAt = 0;
};

// A vault folder or file. Every change gives it the next sequence number of the change feed.
struct Node {
    std::string id{}, accountId{}, kind{}; // kind: "folder" or "file"
    std::optional<std::string> parentId{};
    std::string name{}, mimeType{};
    std::int64_t size = 0, contentVersion = 0, metadataVersion = 1, seq = 0;
    Millis createdAt = 0, modifiedAt = 0;
    bool trashed = false;
    std::string shareSlug{}; // a folder's public link; empty without one

    bool isFolder() const { return kind == "folder"; }
};

// A vault item removed for good, as the change feed reports it.
struct Tombstone {
    std::int64_t seq = 0;
    std::string accountId{}, kind{}, id{};
};

// One announced file of a transfer or of a vault upload.
struct UploadFile {
    std::string fileId{}, name{}, type{};
    std::int64_t size = 0;
    std::string tusId{};   // its TUS upload, once created
    bool replaces = false; // vault only: new contents of the existing file fileId
};

struct Transfer {
    std::string id{}, accountId{}, uploadToken{};
    std::optional<std::string> title{}, message{}, password{};
    std::vector<UploadFile> files{};
    std::string status = "uploading";   // then "active"
    std::string linkSlug{}, folderId{}; // folderId: the public link of a vault folder
    Millis createdAt = 0, expiresAt = 0;
};

struct VaultUpload {
    std::string id{}, accountId{}, uploadToken{};
    std::optional<std::string> folderId{};
    std::vector<UploadFile> files{};
};

struct TusUpload {
    std::string id{};
    std::int64_t length = 0, offset = 0;
    std::map<std::string, std::string> metadata{};
    bool busy = false; // a PATCH is writing; not stored

    bool finished() const { return offset == length; }
};

} // namespace pandrel::devservice
