/*
 * Forwards both display formats to the platform's byte-count and relative-date formatters, adding
 * no rules of its own.
 */
#include "kit/model/Format.h"

#include "platform/format/ByteCountFormatter.h"
#include "platform/format/RelativeDateFormatter.h"

namespace tovik {

std::string Format::bytes(std::int64_t count) {
    return platform::ByteCountFormatter::string(count);
}

std::string Format::relative(platform::Date date, platform::Date now) {
    return platform::RelativeDateFormatter::string(date, now);
}

} // namespace tovik
