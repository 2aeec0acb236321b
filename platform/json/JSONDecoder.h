#pragma once

#include "platform/json/JSONDocument.h"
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

    // Text that is not JSON fails as dataCorrupted.
    template <class T>
    T decode(std::string_view bytes) const {
        JSONDocument document(bytes);
        return document.root(*this).as<T>();
    }

    Date decodeDate(const JSONReader& reader) const;

private:
    DateRule dateRule_;
};

} // namespace platform
