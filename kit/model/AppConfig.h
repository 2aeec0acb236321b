#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/url/URL.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tovik {

// The configuration both programs share: fixed identifiers, the shared settings suite and the
// server every client talks to.
struct AppConfig {
    static constexpr std::string_view appGroup = "K9QX4TWR2B.group.com.corvanta.pandrel";
    static constexpr std::string_view keychainService = "com.corvanta.pandrel.session";
    static constexpr std::string_view userAgent = "Pandrel-Mac/1";

    // The service's public web origin, fixed at build time.
    static const platform::URL& defaultServer();

    // The app-group suite, or the program's standard defaults when it cannot be opened.
    // A new handle on every call.
    static std::shared_ptr<platform::UserDefaults> shared();

    // "server" of the shared suite when it holds an absolute http(s) URL, else the default.
    static platform::URL server();
    static void setServer(const platform::URL& url);

    // The server the -TovikServer launch argument names, when it names an absolute http(s) URL.
    static std::optional<platform::URL> launchServer();
    // Switches to the server named by the -TovikServer launch argument; true when it switched.
    static bool applyLaunchArguments();
};

} // namespace tovik
