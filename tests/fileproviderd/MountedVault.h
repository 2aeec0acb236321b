#pragma once

#include "fileproviderd/MountHost.h"
#include "kit/client/TovikAPI.h"
#include "kit/model/Folder.h"
#include "kit/model/VaultFile.h"
#include "kit/model/VaultItem.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"
#include "platform/keychain/MemoryKeychain.h"
#include "tests/e2e/LocalService.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pandrel::test {

// What a shell command printed and how it ended.
struct Shell {
    int status = -1;    // the exit status; -1 when it did not exit
    std::string output; // standard output and standard error
};
// Runs `command` with sh, killed after a minute.
Shell shell(const std::string& command);
// A path quoted for sh.
std::string sh(const std::filesystem::path& path);
// Waits up to `limit` for `condition`; false when it never held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(30));

// The desktop the plug-in is lent: what it copied and opened.
struct LentDesktop : platform::Pasteboard, platform::Workspace {
    void clearContents() override {}
    bool setString(const std::string& text) override;
    bool openURL(const platform::URL& url) override;
    std::vector<std::string> calls();

    std::mutex mutex;
    std::vector<std::string> recorded;
};

// The vault of a signed-in account on the stand-in service, mounted by the service's mount host
// under a temporary folder. Skips when FUSE cannot be used here; unmounts in every outcome.
class MountedVault : public FreshHome {
protected:
    // Signs in, calls seed() to put items on the service, then starts the host.
    void SetUp() override;
    void TearDown() override;
    // Points the programs at the service and stores a session there.
    virtual void signIn();
    virtual void seed() {}

    // Starts (or starts again) the host with the settings, mounts the vault and waits for it.
    void startHost();
    void stopHost();
    platform::fileproviderd::MountHost& host() { return *host_; }
    std::shared_ptr<platform::fileproviderd::DomainMount> mount() { return host_->mount("vault"); }

    // Signals the working set and waits for the pass it starts to end.
    void syncNow();
    // Performs a custom action ("keep", "online"...) on paths through the host; the error it gave.
    std::exception_ptr action(const std::string& suffix, const std::vector<std::filesystem::path>& paths);

    std::filesystem::path at(const std::string& relative) const { return mountPoint / relative; }
    // The bytes of a vault file as the service has them.
    std::string serviceContents(const std::string& id);
    // The vault item at a path of names from the top ("Docs/report.txt"), or none.
    std::optional<tovik::VaultItem> serviceItem(const std::string& path);
    std::string upload(const std::string& name, const std::string& bytes,
                       const std::optional<std::string>& folder);
    // The item at the path once the service has it with these contents (waiting for the upload).
    std::optional<tovik::VaultItem> uploaded(const std::string& path, const std::string& contents);
    // Waits until a line logged since the test began holds `text`; false when none did.
    bool wasLogged(const std::string& text);
    // The lines logged since the test began.
    std::vector<std::string> lines();
    // Whether the file's contents are on this computer (it takes disk blocks).
    static bool isLocal(const std::filesystem::path& file);

    LocalService service;
    std::optional<tovik::TovikAPI> api;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<LentDesktop> desktop = std::make_shared<LentDesktop>();
    std::filesystem::path scratch;    // short temporary folder holding the mount point
    std::filesystem::path mountPoint; // scratch/vault
    platform::fileproviderd::MountSettings settings;
    std::vector<std::string> logged;

private:
    std::unique_ptr<platform::fileproviderd::MountHost> host_;
    std::mutex logMutex_;
};

} // namespace pandrel::test
