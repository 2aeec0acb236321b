#pragma once

#include "platform/core/Date.h"
#include "platform/json/JSONReader.h"

#include <string>

namespace tovik {

// The signed-in session as both programs keep it.
struct StoredSession {
    std::string token;
    std::string email;
    std::string tier;
    platform::Date expiresAt;

    // {"token","email","tier","expiresAt"}, expiresAt in seconds since 2001-01-01. Throws for text that
    // is not UTF-8 and for an expiry that is not a finite number.
    std::string toJSON() const;
    // Fails with platform::DecodingError unless all four members are there with their types.
    static StoredSession fromJSON(std::string_view bytes);
    static StoredSession decode(const platform::JSONReader& r);

    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

} // namespace tovik
