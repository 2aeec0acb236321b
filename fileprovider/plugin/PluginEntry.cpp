/*
 * Provides the plugin's C entry point. It checks the version and arguments, installs the services
 * the host offers, then builds one FileProviderExtension for the domain and hands it out through
 * `out`. Failures return errno values, since nothing may escape the noexcept boundary.
 */
#include "fileprovider/FileProviderExtension.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"
#include "platform/fileprovider/FileProviderPlugin.h"
#include "platform/keychain/Keychain.h"
#include "platform/log/Log.h"

#include <cerrno>

namespace {

// Each service is installed only when the host supplies it; a null one leaves the current one in
// place.
void install(const platform::FileProviderHost& host) {
    if (host.registry)
        platform::FileProviderManager::install(host.registry);
    if (host.keychain)
        platform::Keychain::install(host.keychain);
    if (host.mainThread)
        platform::MainThread::install(host.mainThread);
    if (host.pasteboard)
        platform::Pasteboard::install(host.pasteboard);
    if (host.workspace)
        platform::Workspace::install(host.workspace);
    if (host.log)
        platform::Log::setSink(host.log);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
pandrel_fileprovider_create(int version, const char* domainIdentifier, const char* displayName,
                            const platform::FileProviderHost* host,
                            platform::FileProviderPlugin* out) noexcept {
    // Fails the build if this signature drifts from pandrel_fileprovider_create_fn.
    static_assert(std::is_same_v<decltype(&pandrel_fileprovider_create), pandrel_fileprovider_create_fn>);
    // Nothing is installed when these fail; a null host is allowed.
    if (version != platform::fileProviderPluginVersion || !domainIdentifier || !displayName || !out)
        return EINVAL;
    try {
        if (host)
            install(*host);
        // `out` is written only after the extension is built, with the one extension in both
        // slots.
        auto extension = std::make_shared<pandrel::FileProviderExtension>(
            platform::FileProviderDomain{domainIdentifier, displayName});
        *out = {extension, extension};
        return 0;
    } catch (...) {
        // Any exception, including one from an install, is reported as ENOMEM.
        return ENOMEM;
    }
}
