#pragma once

#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <optional>
#include <string>

namespace tovik {

// The reply to a sign-in code: a token and the user when the sign-in is complete, needs2fa when
// a second factor is asked for.
struct LoginResult {
    // The signed-in account.
    struct User {
        std::string id;
        std::string email;
        std::string tier; // the plan tier as the service names it

        static User decode(const platform::JSONReader& r);
    };

    std::optional<std::string> token;
    std::optional<platform::Date> expiresAt;
    std::optional<bool> needs2fa;
    std::optional<User> user;

    static LoginResult decode(const platform::JSONReader& r);
};

} // namespace tovik
