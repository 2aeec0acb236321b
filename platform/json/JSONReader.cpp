#include "platform/json/JSONReader.h"

#include "platform/json/JSONDecoder.h"

#include <cmath>
#include <limits>

namespace platform {

using Kind = DecodingError::Kind;

void JSONReader::fail(Kind kind, std::string description) const {
    throw DecodingError(kind, path_, std::move(description));
}

std::vector<std::string> JSONReader::appended(std::string key) const {
    auto p = path_;
    p.push_back(std::move(key));
    return p;
}

void JSONReader::expectObject() const {
    if (!value_.is_object())
        fail(Kind::typeMismatch, "Expected an object but found " + std::string(value_.type_name()));
}

void JSONReader::expectNotNull(const char* type) const {
    if (value_.is_null())
        fail(Kind::valueNotFound, std::string("Expected ") + type + " but found null");
}

const nlohmann::json* JSONReader::find(std::string_view key) const {
    expectObject();
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

JSONReader JSONReader::member(std::string_view key, bool mustExist) const {
    static const nlohmann::json null;
    const nlohmann::json* v = find(key);
    if (!v) {
        if (mustExist)
            throw DecodingError(Kind::keyNotFound, appended(std::string(key)),
                                "No value associated with key \"" + std::string(key) + "\"");
        v = &null;
    }
    return child(*v, std::string(key));
}

std::string JSONReader::asString() const {
    expectNotNull("a string");
    if (!value_.is_string())
        fail(Kind::typeMismatch, "Expected a string but found " + std::string(value_.type_name()));
    return value_.get_ref<const std::string&>();
}

std::int64_t JSONReader::asInt64() const {
    expectNotNull("an integer");
    if (value_.is_number_integer() && !value_.is_number_unsigned())
        return value_.get<std::int64_t>();
    if (value_.is_number_unsigned()) {
        auto u = value_.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    } else if (value_.is_number_float()) {
        double d = value_.get<double>();
        // 2^63 is exactly representable; every integral double in [-2^63, 2^63) fits.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    } else {
        fail(Kind::typeMismatch, "Expected an integer but found " + std::string(value_.type_name()));
    }
    fail(Kind::dataCorrupted, "Number " + value_.dump() + " does not fit in a 64-bit integer");
}

double JSONReader::asDouble() const {
    expectNotNull("a number");
    if (!value_.is_number())
        fail(Kind::typeMismatch, "Expected a number but found " + std::string(value_.type_name()));
    return value_.get<double>();
}

bool JSONReader::asBool() const {
    expectNotNull("a boolean");
    if (!value_.is_boolean())
        fail(Kind::typeMismatch, "Expected a boolean but found " + std::string(value_.type_name()));
    return value_.get<bool>();
}

Date JSONReader::asDate() const {
    expectNotNull("a date");
    return decoder_.decodeDate(*this);
}

Date JSONDecoder::decodeDate(const JSONReader& reader) const {
    if (dateRule_)
        return dateRule_(reader);
    return Date{reader.as<double>()};
}

nlohmann::json JSONDecoder::parse(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers beyond the range of a double ("1e400"), which the parser
        // reports as out_of_range.
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            std::string("The given data was not valid JSON. ") + e.what());
    }
}

} // namespace platform
