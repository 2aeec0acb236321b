/*
 * Describes the service's bus interface and converts errors in both directions between C++
 * exceptions and D-Bus error replies. encode names a FileProviderError by a fixed prefix plus the
 * error's domain and puts the numeric code at the front of the message; decode on the caller's
 * side reads both back. Anything decode cannot read back, including every local GDBus failure,
 * becomes providerNotFound.
 */
#include "platform/fileprovider/DomainBusProtocol.h"

#include "platform/desktop/GRef.h"
#include "platform/fileprovider/FileProviderError.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// interfaceInfo returns the first interface of this XML, so this interface has to stay the first
// one in it.
constexpr const char* introspection = R"xml(<node>
  <interface name="com.corvanta.pandrel.FileProvider">
    <method name="AddDomain">
      <arg name="identifier" type="s" direction="in"/>
      <arg name="displayName" type="s" direction="in"/>
    </method>
    <method name="RemoveDomain">
      <arg name="identifier" type="s" direction="in"/>
    </method>
    <method name="ListDomains">
      <arg name="domains" type="a(ssb)" direction="out"/>
    </method>
    <method name="SetDomainEnabled">
      <arg name="identifier" type="s" direction="in"/>
      <arg name="enabled" type="b" direction="in"/>
    </method>
    <method name="SignalEnumerator">
      <arg name="domain" type="s" direction="in"/>
      <arg name="container" type="s" direction="in"/>
    </method>
    <method name="EvictItem">
      <arg name="domain" type="s" direction="in"/>
      <arg name="item" type="s" direction="in"/>
    </method>
    <method name="GetUserVisiblePath">
      <arg name="domain" type="s" direction="in"/>
      <arg name="item" type="s" direction="in"/>
      <arg name="path" type="ay" direction="out"/>
    </method>
    <method name="PerformAction">
      <arg name="actionIdentifier" type="s" direction="in"/>
      <arg name="paths" type="aay" direction="in"/>
    </method>
  </interface>
</node>)xml";

// Remote error names start with this, followed directly by the error's domain.
constexpr std::string_view errorPrefix = "com.corvanta.pandrel.FileProvider.Error.";

std::exception_ptr providerNotFound() {
    return std::make_exception_ptr(FileProviderError(FileProviderError::Code::providerNotFound));
}

// The error of a domain and code, for the two domains a FileProviderError can hold.
std::optional<FileProviderError> errorOf(std::string_view domain, std::int64_t code) {
    // Any code in the file-provider domain is kept as it came.
    if (domain == FileProviderErrorDomain)
        return FileProviderError(static_cast<FileProviderError::Code>(code));
    // From the other domain only the single code that featureUnsupported carries is accepted.
    auto unsupported = FileProviderError::featureUnsupported();
    if (domain == unsupported.domain() && code == unsupported.code())
        return unsupported;
    return std::nullopt;
}

} // namespace

GDBusInterfaceInfo* DomainBusProtocol::interfaceInfo() {
    // Parsed once, on first use, and kept for the life of the process.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return node->interfaces[0];
}

DomainBusProtocol::Error DomainBusProtocol::encode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileProviderError& e) {
        // Example: an error of domain D with code 3 and text t is sent with the name prefix+D and
        // the message "3 t".
        return {std::string(errorPrefix) + e.domain(), std::to_string(e.code()) + " " + e.what()};
    } catch (const std::exception& e) {
        // Other exceptions keep only their text, under the generic D-Bus failure name.
        return {"org.freedesktop.DBus.Error.Failed", e.what()};
    } catch (...) {
        return {"org.freedesktop.DBus.Error.Failed", "The request failed."};
    }
}

std::exception_ptr DomainBusProtocol::decode(const GError* error) {
    // Local errors such as a timeout, a closed connection or a missing service carry no remote
    // name and read as providerNotFound.
    if (!error || !g_dbus_error_is_remote_error(error))
        return providerNotFound();
    // Copied because stripping rewrites the error in place, and the argument is const.
    GRef<GError> copy(g_error_copy(error));
    std::unique_ptr<char, decltype(&g_free)> name(g_dbus_error_get_remote_error(copy.get()), g_free);
    std::string_view remote(name.get());
    if (!remote.starts_with(errorPrefix))
        return providerNotFound();
    // Stripping removes the remote error name GDBus puts into the message, leaving the sender's
    // "<code> <text>".
    g_dbus_error_strip_remote_error(copy.get());
    std::string_view message(copy->message);
    std::int64_t code = 0;
    auto [end, status] = std::from_chars(message.data(), message.data() + message.size(), code);
    // The code must end the message or be followed by a space: "12 x" gives 12, while "12x" or "x"
    // give providerNotFound.
    if (status != std::errc{} || (end != message.data() + message.size() && *end != ' '))
        return providerNotFound();
    // The domain is the part of the remote name after the prefix.
    auto decoded = errorOf(remote.substr(errorPrefix.size()), code);
    return decoded ? std::make_exception_ptr(*decoded) : providerNotFound();
}

} // namespace platform
