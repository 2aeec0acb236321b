#include "fileproviderd/MountSettings.h"

#include "fileproviderd/DesktopServices.h"
#include "fileproviderd/ItemNames.h"
#include "platform/core/Directories.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CachingKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#ifndef PANDREL_FILEPROVIDER_MODULE
#define PANDREL_FILEPROVIDER_MODULE "PandrelFileProvider.so"
#endif

namespace platform::fileproviderd {
namespace {

std::filesystem::path home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

} // namespace

MountSettings MountSettings::standard() {
    MountSettings settings;
    auto defaults = UserDefaults::standard();
    settings.module = defaults->stringForKey("module").value_or(PANDREL_FILEPROVIDER_MODULE);
    settings.mountPoint = [defaults](const FileProviderDomain& domain) -> std::filesystem::path {
        if (auto set = defaults->stringForKey("mount." + domain.identifier); set && !set->empty())
            return *set;
        const auto& name = domain.displayName.empty() ? domain.identifier : domain.displayName;
        return home() / ItemNames::safe(name);
    };
    settings.stateFolder = stateDirectory() / "pandrel-fileproviderd";
    if (auto parallel = defaults->objectForKey("uploads.parallel"); parallel && parallel->is_number_integer())
        settings.uploadThreads = static_cast<unsigned>(std::clamp(parallel->get<int>(), 1, 32));
    // The extension reads the stored session at every call, from many threads: one Secret Service
    // read a second is enough.
    settings.keychain = std::make_shared<CachingKeychain>(std::make_shared<SecretServiceKeychain>());
    settings.mainThread = glibMainThread();
    settings.pasteboard = std::make_shared<SessionClipboard>();
    settings.workspace = std::make_shared<GioWorkspace>();
    return settings;
}

} // namespace platform::fileproviderd
