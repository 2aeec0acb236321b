#pragma once

#include "platform/core/Date.h"

#include <optional>
#include <string_view>

namespace platform {

enum class FractionalSeconds { required, forbidden };

// RFC 3339 internet date-times: 2024-05-01T12:30:45Z, 2024-05-01T14:30:45+02:00, with or without
// fractional seconds as asked. Upper-case T and Z, a colon in the offset, a real calendar date.
std::optional<Date> parseInternetDate(std::string_view text, FractionalSeconds fraction);

} // namespace platform
