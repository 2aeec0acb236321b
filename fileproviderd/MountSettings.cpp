#include "fileproviderd/MountSettings.h"

#include "fileproviderd/DesktopServices.h"
#include "fileproviderd/MountFolder.h"
#include "platform/core/Directories.h"
#include "platform/core/PrivateFiles.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CachingKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/log/Log.h"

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

// The plug-in runs as the user: one named by the setting "module" is obeyed only when nobody else
// could have named it, in a settings file and folder that are the user's alone. Whether anyone else
// could have put the module there is checked when it is loaded (ProviderModule::named). Else the
// build's, and the refusal logged.
std::filesystem::path moduleOf(const UserDefaults& defaults, const std::filesystem::path& built) {
    auto named = defaults.stringForKey("module");
    if (!named || named->empty())
        return built;
    std::optional<std::string> refusal;
    if (!std::filesystem::path(*named).is_absolute())
        refusal = "it is not an absolute path";
    else
        refusal = PrivateFiles::othersCouldChange(defaults.file());
    if (!refusal)
        return *named;
    Log::line("Pandrel: the module " + *named + " named in " + defaults.file().string() +
              " is not loaded: " + *refusal + "; loading " + built.string());
    return built;
}

} // namespace

MountSettings MountSettings::standard() {
    MountSettings settings;
    auto defaults = UserDefaults::standard();
    settings.builtModule = PANDREL_FILEPROVIDER_MODULE;
    settings.module = moduleOf(*defaults, settings.builtModule);
    settings.mountPoint = [defaults](const FileProviderDomain& domain) -> std::filesystem::path {
        if (auto set = defaults->stringForKey("mount." + domain.identifier); set && !set->empty())
            return *set;
        auto name = MountFolder::nameFor(domain);
        if (!name)
            throw std::runtime_error("its name and identifier name no folder a person would see");
        return home() / *name;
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
