#pragma once

#include "kit/client/APIError.h"
#include "kit/client/JSONBody.h"
#include "kit/model/Folder.h"
#include "kit/model/FolderTree.h"
#include "platform/http/HTTPSession.h"
#include "platform/json/JSONDecoder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

struct ChangePage;
struct CompletedTransfer;
struct CreatedUpload;
struct LoginResult;
struct MediaInfo;
struct Profile;
struct TransferFile;
struct TransferList;
struct Usage;
struct VaultFile;
struct VaultItem;

// The client of the service's REST interface: a small immutable value built right before each
// operation from the configured server and the stored session, used once and dropped.
class TovikAPI {
public:
    using Query = std::map<std::string, std::string>; // sent in ascending order of names

    // The reply of endpoints whose body is not read. Decoding one reads nothing, so any JSON value
    // gives one.
    struct Empty {
        static constexpr bool readsNothing = true;
        static Empty decode(const platform::JSONReader&) { return {}; }
        friend bool operator==(const Empty&, const Empty&) = default;
    };

    // The reply of a folder's share endpoint.
    struct Share {
        std::optional<bool> exists;
        std::optional<std::string> linkSlug;

        static Share decode(const platform::JSONReader& r);
        friend bool operator==(const Share&, const Share&) = default;
    };

    // A file as a transfer announces it.
    struct FileInfo {
        std::string name;
        std::int64_t size = 0;
        std::string type; // MIME type
        friend bool operator==(const FileInfo&, const FileInfo&) = default;
    };

    // Every folder of the vault as the service sent it, and the tree they make.
    struct FolderListing {
        std::vector<Folder> folders;
        FolderTree tree;
    };

    TovikAPI(platform::URL server, std::optional<std::string> token,
             platform::HTTPSession& session = platform::HTTPSession::shared())
        : server_(std::move(server)), token_(std::move(token)), session_(&session) {}

    // A client for the configured server and the stored session's token.
    static TovikAPI configured();

    const platform::URL& server() const { return server_; }
    const std::optional<std::string>& token() const { return token_; }

    // A request for `path` under the server: the query in ascending order of names, "User-Agent",
    // "Accept" and the bearer token. `path` is relative and already encoded: put every value into
    // it through segment() so that it stays one segment.
    platform::HTTPRequest request(std::string_view method, std::string_view path,
                                  const Query& query = {}) const;
    static std::string segment(std::string_view value) { return platform::URL::pathSegment(value); }

    // The request-and-decode routine every endpoint goes through (see TovikAPI.cpp).
    template <class Reply>
    Reply send(std::string_view method, std::string_view path, const Query& query = {},
               const std::optional<JSONBody>& body = std::nullopt) const;

    // The decoder of every reply: default rules, dates by the internet date-time rule.
    static const platform::JSONDecoder& decoder();
    // The same date rule on one string; nullopt when neither form parses.
    static std::optional<platform::Date> parseDate(std::string_view text);

    platform::HTTPSession& session() const { return *session_; }

    // Sign-in and account (TovikAPIAccount.cpp).
    void startLogin(const std::string& email) const;
    LoginResult verifyLogin(const std::string& email, const std::string& code,
                            const std::optional<std::string>& totp) const;
    void logout() const; // never fails
    Profile profile() const;
    Usage usage() const;

    // Transfers (TovikAPITransfers.cpp).
    TransferList transfers(std::int64_t limit, std::int64_t offset) const;
    TransferList vaultLinks(std::int64_t limit) const;
    std::vector<TransferFile> transferFiles(const std::string& id) const;
    CreatedUpload createTransfer(const std::vector<FileInfo>& files, const std::optional<std::string>& title,
                                 const std::optional<std::string>& message,
                                 const std::optional<std::string>& password) const;
    CompletedTransfer completeTransfer(const std::string& id) const;
    void emailTransfer(const std::string& id, const std::vector<std::string>& recipients,
                       const std::optional<std::string>& message) const;
    void deleteTransfer(const std::string& id) const;
    // Name, size (0 when it cannot be read) and MIME type of a local file; never fails.
    static FileInfo fileInfo(const std::filesystem::path& file);
    // Creates a transfer, uploads the files one after another, completes it and returns its public
    // link. `progress` gets the fraction of all bytes the server holds.
    platform::URL sendTransfer(const std::vector<std::filesystem::path>& files,
                               const std::optional<std::string>& title,
                               const std::optional<std::string>& password,
                               const std::function<void(double)>& progress) const;

    // Vault (TovikAPIVault.cpp). An absent parent or folder is the vault's top level.
    std::vector<Folder> folders(const std::optional<std::string>& parent) const;
    std::vector<Folder> allFolders() const;
    FolderListing folderTree() const;
    std::vector<VaultFile> files(const std::optional<std::string>& folder) const;
    VaultItem item(const std::string& id) const;
    ChangePage changes(const std::optional<std::string>& cursor, std::int64_t limit) const;
    platform::URL downloadLink(const std::string& fileId) const;
    std::optional<MediaInfo> mediaInfo(const std::string& fileId) const;
    // The folder's public link on the configured server, created when it has none yet.
    platform::URL folderShareLink(const std::string& id) const;
    Folder createFolder(const std::string& name, const std::optional<std::string>& parent) const;
    void renameFolder(const std::string& id, const std::string& name) const;
    void moveFolder(const std::string& id, const std::optional<std::string>& parent) const;
    void deleteFolder(const std::string& id) const;
    void renameFile(const std::string& id, const std::string& name) const;
    void moveFile(const std::string& id, const std::optional<std::string>& folder) const;
    void deleteFile(const std::string& id) const;

    // Opens a vault upload, sends the file over TUS, completes the upload and returns the new
    // file's id (TovikAPIUpload.cpp). `progress` gets the bytes the server holds. `opened`, when
    // given, gets the service's answer to the opening, which names the file the upload makes or
    // replaces, before any byte of the file goes: what it throws ends the upload there.
    std::string uploadToVault(const std::filesystem::path& file, const std::string& name,
                              const std::optional<std::string>& folder, bool replace,
                              const std::function<void(std::int64_t)>& progress,
                              const std::function<void(const CreatedUpload&)>& opened = {}) const;
    // Completes a vault upload opened earlier, whose contents are all on the service: the service
    // makes its file (or the file's new version) now, once.
    void completeVaultUpload(const std::string& vaultUploadId) const;

private:
    // The MIME type of a file name's extension (the text after its last dot, if any).
    static std::string mimeTypeOfName(const std::filesystem::path& name);

    // Sends the request and maps the status; the reply body on 2xx, else throws APIError.
    std::string perform(std::string_view method, std::string_view path, const Query& query,
                        const std::optional<JSONBody>& body) const;

    platform::URL server_;
    std::optional<std::string> token_;
    platform::HTTPSession* session_;
};

template <class T>
inline constexpr bool isOptionalEmpty = std::is_same_v<T, std::optional<TovikAPI::Empty>>;

template <class Reply>
Reply TovikAPI::send(std::string_view method, std::string_view path, const Query& query,
                     const std::optional<JSONBody>& body) const {
    std::string bytes = perform(method, path, query, body);
    if constexpr (std::is_same_v<Reply, Empty>) {
        return Empty{};
    } else if constexpr (isOptionalEmpty<Reply>) {
        if (bytes.empty())
            return Empty{};
        return decoder().decode<Reply>(bytes);
    } else {
        return decoder().decode<Reply>(bytes);
    }
}

} // namespace tovik
