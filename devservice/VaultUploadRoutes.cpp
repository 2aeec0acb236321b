/*
 * Runs vault uploads in two steps. open resolves each announced file's name and id, checks the
 * quota, records a VaultUpload and answers its token. complete, once the files' bytes are
 * finished, keeps each file's contents and turns it into a new file or new contents of an existing
 * one, then drops the upload. Both steps run inside a store change and check the quota against the
 * bytes the upload would add, so usage that grew between the steps can still refuse completion.
 */
#include "devservice/HttpError.h"
#include "devservice/Names.h"
#include "devservice/Random.h"
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/UploadFiles.h"
#include "devservice/Usage.h"
#include "devservice/Vault.h"
#include "devservice/Wire.h"

#include <set>

namespace pandrel::devservice {
namespace {

// Bytes the files add to the vault: their sizes, less those of the contents they replace.
std::int64_t growth(const VaultQuery& vault, const std::vector<UploadFile>& files) {
    std::int64_t bytes = 0;
    for (const UploadFile& file : files)
        bytes += file.size - (file.replaces ? vault.live(file.fileId, "file").size : 0);
    return bytes;
}

// Decides what each announced file becomes: new contents of the file of that name ("version"), or a
// new file, under a free name when the name is taken ("duplicate").
void resolve(const Vault& vault, const std::optional<std::string>& folder, const std::vector<Fields>& entries,
             std::vector<UploadFile>& files) {
    // Names already claimed by earlier entries of this upload, so two entries cannot end with the
    // same name.
    std::set<std::string> names;
    // files and entries run in parallel: files[i] was announced from entries[i], so both must have
    // the same length.
    for (std::size_t i = 0; i < files.size(); ++i) {
        UploadFile& file = files[i];
        const std::string conflict = entries[i].text("on_conflict");
        if (conflict != "version" && conflict != "duplicate")
            throw HttpError::badRequest("\"on_conflict\" must be \"version\" or \"duplicate\"");
        const Node* existing = vault.named(folder, file.name);
        if (conflict == "duplicate") {
            // Tries numbered forms of the announced name from n = 1 upward until neither the
            // folder nor this upload uses one. file.name is assigned inside the call, so the loop
            // test checks the new name.
            for (int n = 1; existing || names.contains(file.name); ++n)
                existing = vault.named(folder, file.name = Names::numbered(entries[i].text("name"), n));
        } else if (names.contains(file.name) || (existing && existing->isFolder())) {
            throw HttpError::conflict("\"" + file.name + "\" already exists in this folder");
        } else if (existing) {
            // Reusing the existing id makes the contents replace that file. With no match, the
            // announced id stays and complete adds a new file.
            file.fileId = existing->id;
            file.replaces = true;
        }
        names.insert(file.name);
    }
}

nlohmann::json open(State& state, const Call& call, const std::string& account,
                    const std::optional<std::int64_t>& quota) {
    const Fields body = call.json();
    VaultUpload upload{.id = Random::hex(16), .accountId = account, .uploadToken = Random::hex(32)};
    upload.folderId = body.optionalText("folder_id");
    upload.files = UploadFiles::announced(body);
    const Vault vault(state, account);
    vault.requireFolder(upload.folderId);
    resolve(vault, upload.folderId, body.objects("files"), upload.files);
    // No bytes are stored yet, so this weighs current usage plus the planned growth.
    Usage::of(state, account).check(quota, growth(vault, upload.files));
    // The upload is stored only after every check has passed.
    state.vaultUploads.put(upload);
    return Wire::createdUpload("vault_upload_id", upload.id, upload.uploadToken, upload.files);
}

nlohmann::json complete(State& state, const Store& store, const std::string& account, const std::string& id,
                        const std::optional<std::int64_t>& quota) {
    const VaultUpload* found = std::as_const(state.vaultUploads).find(id);
    if (!found || found->accountId != account)
        throw HttpError::notFound("no such upload");
    // Copied so the values stay usable after the upload is erased at the end.
    const VaultUpload upload = *found;
    UploadFiles::requireFinished(state, upload.files);
    Vault vault(state, account);
    // The folder and the free names are checked again, since they can change after open; replaced
    // files are checked again by growth through live.
    vault.requireFolder(upload.folderId);
    for (const UploadFile& file : upload.files)
        if (!file.replaces)
            vault.requireFreeName(upload.folderId, file.name);
    Usage::of(state, account).check(quota, growth(vault, upload.files));

    nlohmann::json files = nlohmann::json::array();
    for (const UploadFile& file : upload.files) {
        // Each file's contents are kept under its id before its node is written.
        UploadFiles::keep(state, store, file, store.vaultFile(file.fileId));
        const Node& node = file.replaces
                               ? vault.replaceContents(file.fileId, file.type, file.size)
                               : vault.addFile(file.fileId, upload.folderId, file.name, file.type, file.size);
        files.push_back(Wire::file(node));
    }
    // Once completed, the upload is gone, so a second complete on it answers 404.
    state.vaultUploads.erase(id);
    return {{"files", files}};
}

} // namespace

void Routes::vaultUpload(Router& router, Service& service) {
    router.post("/api/vault/upload", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        // Opening answers 201, while completing answers 200.
        Router::reply(response, 201, service.store().change([&](State& state) {
            return open(state, call, account, service.options().quota);
        }));
    });

    router.post(
        "/api/vault/upload/([^/]+)/complete", [&service](const Call& call, httplib::Response& response) {
            const std::string account = service.authorize(call);
            Router::reply(response, 200, service.store().change([&](State& state) {
                return complete(state, service.store(), account, call.param(1), service.options().quota);
            }));
        });
}

} // namespace pandrel::devservice
