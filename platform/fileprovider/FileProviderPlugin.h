#pragma once

#include "platform/desktop/MainThread.h"
#include "platform/fileprovider/FileProviderCustomAction.h"
#include "platform/fileprovider/FileProviderManager.h"
#include "platform/fileprovider/FileProviderReplicatedExtension.h"
#include "platform/log/Log.h"

#include <memory>

namespace platform {

class Keychain;
class Pasteboard;
class Workspace;

// What the service that loads the module lends it. The module carries its own copy of the platform
// layer, so what the host installed in its own copy is invisible to the module: it is handed over
// here and installed in the module's copy, for every domain. An empty member leaves the module's
// default (no domain manager; the Secret Service; work run on the caller; a clipboard and a
// workspace that do nothing; the system log and standard error). The extension reads the stored
// session at every call: a host lends a platform::CachingKeychain around its Secret Service
// keychain so that repeated reads are answered from memory. `log` takes the module's log lines
// (platform::Log) into the host's own log.
struct FileProviderHost {
    std::shared_ptr<FileProviderManager::Registry> registry;
    std::shared_ptr<Keychain> keychain;
    MainThread::Executor mainThread;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    Log::Sink log;
};

// The extension object made for one domain, as the two interfaces the system calls (one object).
struct FileProviderPlugin {
    std::shared_ptr<FileProviderReplicatedExtension> extension;
    std::shared_ptr<FileProviderCustomAction> customAction;
};

// The version of the two structures above and of the platform types that cross with them (a
// Progress gained its cancellation handler in 2, the host its log and a request its record of a
// create in 3, the identifier of the item a create makes beside that record in 4); a host passes
// the one it was built with.
inline constexpr int fileProviderPluginVersion = 4;
inline constexpr const char* fileProviderPluginEntryPoint = "pandrel_fileprovider_create";

} // namespace platform

extern "C" {
// The module's one exported symbol. Installs `host` (may be null), creates the extension object
// for the domain and fills `out`; returns 0, or EINVAL for another version or a missing argument,
// or ENOMEM when the object cannot be made. Never throws.
using pandrel_fileprovider_create_fn = int (*)(int version, const char* domainIdentifier,
                                               const char* displayName,
                                               const platform::FileProviderHost* host,
                                               platform::FileProviderPlugin* out) noexcept;
}
