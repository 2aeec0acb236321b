/*
 * Works out which server the programs talk to: a default fixed at build time, replaced by the
 * shared suite's "server" entry when that holds an absolute http(s) URL. A launch argument can
 * overwrite that entry. Every read and write goes through shared(), which opens the app-group
 * suite on each call and falls back to the standard defaults.
 */
#include "kit/model/AppConfig.h"

#include <stdexcept>

namespace tovik {

const platform::URL& AppConfig::defaultServer() {
    // The default is parsed once, on first use; a build default that is not an absolute http(s)
    // URL throws std::logic_error here instead of returning a URL.
    static const platform::URL url = [] {
        auto parsed = platform::URL::parseWeb(PANDREL_DEFAULT_SERVER);
        if (!parsed)
            throw std::logic_error("PANDREL_DEFAULT_SERVER is not an absolute http(s) URL");
        return *parsed;
    }();
    return url;
}

std::shared_ptr<platform::UserDefaults> AppConfig::shared() {
    if (auto suite = platform::UserDefaults::suite(appGroup))
        return suite;
    return platform::UserDefaults::standard();
}

platform::URL AppConfig::server() {
    // Only an absolute web URL can carry requests; anything else would send them nowhere.
    if (auto stored = shared()->stringForKey("server"))
        if (auto url = platform::URL::parseWeb(*stored))
            return *url;
    return defaultServer();
}

void AppConfig::setServer(const platform::URL& url) {
    shared()->setObject(url.absoluteString(), "server");
}

std::optional<platform::URL> AppConfig::launchServer() {
    auto argument = platform::UserDefaults::standard()->stringForKey("TovikServer");
    if (!argument)
        return std::nullopt;
    return platform::URL::parseWeb(*argument);
}

bool AppConfig::applyLaunchArguments() {
    auto url = launchServer();
    // An argument that is missing, does not parse or names the server already in use changes
    // nothing, and the stored "fp.cursor" stays.
    if (!url || *url == server())
        return false;
    setServer(*url);
    // The cursor is dropped on every switch, so it is never read against a server other than the
    // one it was stored under.
    shared()->removeObjectForKey("fp.cursor");
    return true;
}

} // namespace tovik
