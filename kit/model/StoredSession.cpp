#include "kit/model/StoredSession.h"

#include "platform/json/JSONDecoder.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovik {

std::string StoredSession::toJSON() const {
    nlohmann::ordered_json j;
    j["token"] = token;
    j["email"] = email;
    j["tier"] = tier;
    // Whole seconds are written as an integer (63113904000, not 63113904000.0). JSON has no NaN or
    // infinity: writing one as null would store a session that can never be read back.
    double s = expiresAt.secondsSinceReferenceDate;
    if (!std::isfinite(s))
        throw std::invalid_argument("The session's expiry is not a finite number of seconds");
    if (std::trunc(s) == s && std::fabs(s) < 9e15)
        j["expiresAt"] = static_cast<std::int64_t>(s);
    else
        j["expiresAt"] = s;
    return j.dump();
}

StoredSession StoredSession::decode(const platform::JSONReader& r) {
    return StoredSession{r.required<std::string>("token"), r.required<std::string>("email"),
                         r.required<std::string>("tier"), r.required<platform::Date>("expiresAt")};
}

StoredSession StoredSession::fromJSON(std::string_view bytes) {
    return platform::JSONDecoder().decode<StoredSession>(bytes);
}

} // namespace tovik
