#pragma once

#include "devservice/Log.h"
#include "devservice/Options.h"
#include "devservice/Store.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pandrel::devservice {

// Sign-in by e-mail code: the code (and, for accounts that need one, the second factor) goes to the
// log instead of a mailbox. A verified code opens a session whose bearer token expires.
class Accounts {
public:
    Accounts(Store& store, const Options& options, const Log& log);

    // Makes the account on first use and logs a fresh code for it.
    void start(const std::string& email);
    // The sign-in reply: a token and the user, or {"needs_2fa": true}. Refuses a wrong code with 400.
    nlohmann::json verify(const std::string& email, const std::string& code,
                          const std::optional<std::string>& totp);
    void logout(const std::string& token);
    // The account of the request's bearer token; 401 without a live one.
    std::string authorize(const std::optional<std::string>& token) const;

private:
    struct Pending {
        std::string code, totp;
        Millis expiresAt = 0;
    };

    nlohmann::json openSession(const std::string& email);

    Store& store_;
    const Options& options_;
    const Log& log_;
    std::mutex mutex_;
    std::map<std::string, Pending> pending_; // by e-mail address
};

} // namespace pandrel::devservice
