/*
 * Builds a sign-in reply from a JSON reader: every outer member may be absent, so a reply with
 * none of those keys still decodes.
 */
#include "kit/model/LoginResult.h"

namespace tovik {

// Each required key must be present with string type, or decoding of the user fails.
LoginResult::User LoginResult::User::decode(const platform::JSONReader& r) {
    return User{r.required<std::string>("id"), r.required<std::string>("email"),
                r.required<std::string>("tier")};
}

LoginResult LoginResult::decode(const platform::JSONReader& r) {
    return LoginResult{r.optional<std::string>("token"), r.optional<platform::Date>("expires_at"),
                       r.optional<bool>("needs_2fa"), r.optional<User>("user")};
}

} // namespace tovik
