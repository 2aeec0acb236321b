#pragma once

#include <exception>
#include <string>

using GError = struct _GError;
using GDBusInterfaceInfo = struct _GDBusInterfaceInfo;

namespace platform {

// What the file-provider service and its clients say on the session bus: one object of one
// interface under a well-known name, and how a FileProviderError crosses as a D-Bus error.
//
//   AddDomain(s identifier, s displayName)     RemoveDomain(s identifier)
//   ListDomains() -> a(ssb) identifier, displayName, userEnabled
//   SetDomainEnabled(s identifier, b enabled)  (the user's switch)
//   SignalEnumerator(s domain, s container)    EvictItem(s domain, s item)
//   GetUserVisiblePath(s domain, s item) -> ay path
//   PerformAction(s actionIdentifier, aay paths)
//
// Paths are bytes (^ay), since a file name need not be UTF-8.
struct DomainBusProtocol {
    static constexpr const char* busName = "com.corvanta.pandrel.FileProvider";
    static constexpr const char* objectPath = "/com/corvanta/pandrel/FileProvider";
    static constexpr const char* interfaceName = "com.corvanta.pandrel.FileProvider";

    // The interface, parsed once for the process.
    static GDBusInterfaceInfo* interfaceInfo();

    // A FileProviderError as a D-Bus error: the name ends in the error's domain and the message
    // starts with its code ("com.corvanta.pandrel.FileProvider.Error.FileProviderErrorDomain",
    // "-1005 The item no longer exists. …"). Any other error becomes org.freedesktop.DBus.Error.Failed
    // with its text.
    struct Error {
        std::string name;
        std::string message;
    };
    static Error encode(const std::exception_ptr& error);
    // The FileProviderError a failed call carries. Everything else (no bus, no service and no way
    // to start one, no answer, a failure that is not a FileProviderError) is providerNotFound.
    static std::exception_ptr decode(const GError* error);
};

} // namespace platform
