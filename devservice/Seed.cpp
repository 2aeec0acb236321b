/*
 * Creates the demo account with three folders and four small files, all inside one store change,
 * and does nothing if an account with the demo address already exists. Each file's bytes are
 * written to the store's vault path before the vault records the file with their size.
 */
#include "devservice/Seed.h"

#include "devservice/Random.h"
#include "devservice/Vault.h"

#include <fstream>

namespace pandrel::devservice {
namespace {

// The contents go to disk under a fresh 16-hex-digit id, and vault.addFile then records the item
// with the byte count, for example 23 for "Welcome to your vault.\n".
void addFile(Vault& vault, const Store& store, const std::optional<std::string>& folder,
             const std::string& name, const std::string& type, const std::string& contents) {
    const std::string id = Random::hex(16);
    std::ofstream(store.vaultFile(id), std::ios::binary) << contents;
    vault.addFile(id, folder, name, type, static_cast<std::int64_t>(contents.size()));
}

} // namespace

void Seed::plant(Store& store, const Log& log) {
    store.change([&](State& state) {
        // Returning here keeps repeated plants, such as restarts over the same data folder, from
        // making a second demo account; the log line below still follows.
        if (state.accountByEmail(email))
            return;
        Account account{
            .id = Random::hex(16), .email = email, .tier = "pro", .firstName = "Ada", .lastName = "Example"};
        account.createdAt = Clock::now();
        state.accounts.put(account);

        Vault vault(state, account.id);
        // The folder ids are kept so that the Reports subfolder and the files can be placed inside
        // them; nullopt means the top level.
        const std::string documents = vault.createFolder("Documents", std::nullopt).id;
        const std::string reports = vault.createFolder("Reports", documents).id;
        const std::string photos = vault.createFolder("Photos", std::nullopt).id;
        addFile(vault, store, std::nullopt, "Welcome.txt", "text/plain", "Welcome to your vault.\n");
        addFile(vault, store, documents, "Notes.md", "text/markdown", "# Notes\n\n- buy milk\n");
        addFile(vault, store, reports, "Q1.csv", "text/csv",
                "month,total\nJanuary,12\nFebruary,15\nMarch,9\n");
        addFile(vault, store, photos, "README.txt", "text/plain", "Drop your photos here.\n");
    });
    log.line(std::string("demo account ") + email + " is ready");
}

} // namespace pandrel::devservice
