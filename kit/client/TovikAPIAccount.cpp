/*
 * Sign-in and account endpoints, each one call of send() with the reply type it decodes. Bodies
 * here are maps of strings, so their keys go out in ascending order.
 */
#include "kit/client/TovikAPI.h"
#include "kit/model/LoginResult.h"
#include "kit/model/Profile.h"
#include "kit/model/Usage.h"

namespace tovik {

using Map = std::map<std::string, std::string>;

void TovikAPI::startLogin(const std::string& email) const {
    send<Empty>("POST", "api/auth/app/start", {}, Map{{"email", email}});
}

LoginResult TovikAPI::verifyLogin(const std::string& email, const std::string& code,
                                  const std::optional<std::string>& totp) const {
    Map body{{"email", email}, {"code", code}};
    // An empty one-time code counts as absent: the key is left out rather than sent empty.
    if (totp && !totp->empty())
        body["totp"] = *totp;
    return send<LoginResult>("POST", "api/auth/app/verify", {}, body);
}

void TovikAPI::logout() const {
    try {
        // optional<Empty> lets an empty reply body pass undecoded, and the catch below swallows
        // every failure.
        send<std::optional<Empty>>("POST", "api/auth/logout");
    } catch (const std::exception&) {
        // Signing out locally goes on whatever the server says.
    }
}

Profile TovikAPI::profile() const {
    return send<Profile>("GET", "api/user/me");
}

Usage TovikAPI::usage() const {
    return send<Usage>("GET", "api/usage");
}

} // namespace tovik
