#pragma once

// The vault mounted by the file-provider service's mount host in this process, for the mount
// benchmarks: signed in to a server, under a folder of the work directory.

#include "fileproviderd/FuseSession.h"
#include "fileproviderd/MountHost.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/keychain/MemoryKeychain.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace pandrel::bench {

class Mount {
public:
    Mount(const std::filesystem::path& workDir, const platform::URL& server,
          const std::optional<std::string>& token)
        : mountPoint_(workDir / "vault") {
        platform::Keychain::install(keychain_);
        tovik::AppConfig::setServer(server);
        tovik::SessionStore::save(
            {token.value_or(""), "bench@example.com", "free", platform::Date::distantFuture()});
        settings_.module = PANDREL_FILEPROVIDER_MODULE;
        settings_.mountPoint = [this](const platform::FileProviderDomain&) { return mountPoint_; };
        settings_.stateFolder = workDir / "state";
        settings_.keychain = keychain_;
        settings_.dataDirs = {};
    }
    ~Mount() { stop(); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // Mounts and, unless told not to, waits for the first pass of the working set (successful or
    // not).
    void start(bool waitForPass = true) {
        host_ = std::make_unique<platform::fileproviderd::MountHost>(settings_);
        host_->apply({{"vault", "Pandrel", true}});
        host_->settle();
        auto mount = host_->mount("vault");
        if (!mount)
            throw std::runtime_error("the vault was not mounted");
        while (waitForPass && mount->workingSet().completedPasses() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stop() { host_.reset(); }

    platform::fileproviderd::MountHost& host() { return *host_; }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }
    platform::fileproviderd::MountSettings& settings() { return settings_; }

private:
    std::filesystem::path mountPoint_;
    std::shared_ptr<platform::MemoryKeychain> keychain_ = std::make_shared<platform::MemoryKeychain>();
    platform::fileproviderd::MountSettings settings_;
    std::unique_ptr<platform::fileproviderd::MountHost> host_;
};

} // namespace pandrel::bench
