#pragma once

#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <optional>
#include <string>

namespace tovik {

// The account's profile.
struct Profile {
    std::string email;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::string tier;
    std::optional<platform::Date> createdAt;

    // The first and last names, trimmed of spaces and tabs and joined by one space; nullopt when
    // neither has anything left.
    std::optional<std::string> name() const;
    // The first character of each name, else of the e-mail, upper-cased; "?" when there is none.
    std::string initials() const;

    static Profile decode(const platform::JSONReader& r);
};

} // namespace tovik
