#pragma once

#include "platform/json/JSONReader.h"

#include <functional>
#include <string_view>

namespace platform {

// Strict JSON decoding into records: exact keys, unknown members ignored, no type coercion, and the
// first failure fails the whole document. Dates follow the decoder's date rule; the default rule
// reads a number of seconds since the reference date.
class JSONDecoder {
public:
    using DateRule = std::function<Date(const JSONReader&)>;

    JSONDecoder() = default;
    explicit JSONDecoder(DateRule rule) : dateRule_(std::move(rule)) {}

    template <class T>
    T decode(std::string_view bytes) const {
        nlohmann::json document = parse(bytes);
        return JSONReader(document, {}, *this).as<T>();
    }

    Date decodeDate(const JSONReader& reader) const;

    // Parses JSON text; text that is not JSON fails as dataCorrupted.
    static nlohmann::json parse(std::string_view bytes);

private:
    DateRule dateRule_;
};

} // namespace platform
