#pragma once

#include "fileproviderd/Thumbnailers.h"
#include "platform/desktop/MainThread.h"
#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/fileprovider/FileProviderManager.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Keychain;
class Pasteboard;
class Workspace;
} // namespace platform

namespace platform::fileproviderd {

// How a mount runs its loop.
struct LoopOptions {
    unsigned maxThreads = 32;    // busy handlers wait for the provider, so allow plenty
    bool singleThreaded = false; // to reproduce races one request at a time
    bool cloneFd = false;        // a /dev/fuse descriptor per thread
};

// How long the kernel may keep what it was told. Every change that does not come through the kernel
// is invalidated explicitly, so the times can be long.
struct CacheTimes {
    double attributes = 60;
    double entries = 60;
    double missing = 1; // a name that does not exist
};

// What the mount host needs to know: where the plug-in is, where each domain is mounted and kept,
// and the desktop services it lends the plug-in. standard() is the running daemon's; tests replace
// what they must.
struct MountSettings {
    // PandrelFileProvider.so: loaded as it is when it is `builtModule`, else only when nobody but
    // root and the user could have put it there, in place of which `builtModule` is loaded
    // (ProviderModule::named).
    std::filesystem::path module;
    std::filesystem::path builtModule;
    // Where the domain's items appear: the daemon's setting "mount.<identifier>" when set, else the
    // home folder's entry named after the domain ("~/Pandrel" for the vault; MountFolder::nameFor).
    // Throws when the domain names no folder.
    std::function<std::filesystem::path(const FileProviderDomain&)> mountPoint;
    // The item tables and content stores, one folder per domain: $XDG_STATE_HOME/
    // pandrel-fileproviderd (or ~/.local/state/...), beside the bus service's list of domains.
    std::filesystem::path stateFolder;

    // Lent to the plug-in. Empty members keep the plug-in's own default.
    std::shared_ptr<Keychain> keychain;
    MainThread::Executor mainThread;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    // What answers the plug-in's add, remove and list of domains (the daemon's registry); without
    // one, the list is the domains last applied and add and remove are not supported.
    std::shared_ptr<FileProviderManager::Registry> domains;

    LoopOptions loop;
    CacheTimes cacheTimes;
    std::chrono::milliseconds uploadDelay{500}; // after the last writer closed a file
    unsigned uploadThreads = 8;   // uploads side by side: the daemon's setting "uploads.parallel"
    unsigned downloadThreads = 2; // eager downloads of kept files
    std::vector<std::string> dataDirs = Thumbnailers::sessionDataDirs();

    // The running daemon's settings: the default main context as the main thread, the Secret
    // Service behind a short-lived cache, the session's clipboard and browser, and the mount points and
    // module from the daemon's defaults ("mount.<domain>", "module": the build's module unless the
    // one named is an absolute path in a settings file and folder that are the user's alone).
    static MountSettings standard();
};

} // namespace platform::fileproviderd
