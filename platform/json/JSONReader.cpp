/*
 * Reads JSONReader values off the parsed document's tape, where each reader holds the tape place
 * of its value and place 0 stands for a missing member. Type checks turn into DecodingError kinds:
 * null or missing as valueNotFound, another wrong type as typeMismatch, numbers that do not fit as
 * dataCorrupted. Object lookups go through a member list cached on the document for the object
 * listed last, and a path is built only when a failure is thrown, by walking the chain of parent
 * readers.
 */
#include "platform/json/JSONReader.h"

#include "platform/json/JSONDecoder.h"
#include "platform/json/ParsedJSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {
namespace {

using Kind = DecodingError::Kind;
using Type = simdjson::internal::tape_type;

// The names the messages give JSON's types.
const char* typeName(Type type) {
    switch (type) {
    case Type::START_OBJECT:
        return "object";
    case Type::START_ARRAY:
        return "array";
    case Type::STRING:
        return "string";
    case Type::TRUE_VALUE:
    case Type::FALSE_VALUE:
        return "boolean";
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE:
        return "number";
    default:
        return "null";
    }
}

// std::to_chars with no format gives the shortest text that reads back as the same double, which
// fits in 32 bytes.
std::string shortest(double d) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, d).ptr);
}

// Place 0 holds the root word, never a value: it stands for a missing member, which reads as null.
Type typeAt(const ParsedJSON& document, std::uint32_t at) {
    return at == 0 ? Type::NULL_VALUE : document.at(at).tape_ref_type();
}

using Member = ParsedJSON::Member;

// Keys are short: comparing them in place beats a call to memcmp.
bool sameKey(const Member& m, std::string_view key) {
    if (m.length != key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (m.key[i] != key[i])
            return false;
    }
    return true;
}

// The object's members, listed when another object was listed last.
const std::vector<Member>& membersOf(const ParsedJSON& document, std::uint32_t object) {
    // Only one list is cached, so alternating lookups between two objects rebuild it each time.
    if (document.listedObject == object)
        return document.listedMembers;
    auto& out = document.listedMembers;
    out.clear();
    // Members alternate key and value up to the closing brace.
    std::uint32_t end = document.at(object).matching_brace_index() - 1;
    for (std::uint32_t k = object + 1; k < end;) {
        auto key = document.at(k);
        // A key takes one tape word, so its value starts at k + 1; after_element skips that whole
        // value, however nested, to the next key.
        out.push_back({key.get_c_str(), key.get_string_length(), k + 1});
        k = static_cast<std::uint32_t>(document.at(k + 1).after_element());
    }
    document.listedObject = object;
    return out;
}

} // namespace

bool JSONReader::isNullAt(std::uint32_t at) const {
    return typeAt(*document_, at) == Type::NULL_VALUE;
}

bool JSONReader::isNull() const {
    return isNullAt(at_);
}

std::vector<std::string> JSONReader::path() const {
    std::vector<std::string> out;
    // Only readers with a parent add a step, so the top yields none: top, then "items", then
    // element 2, then "id" gives ["items", "Index 2", "id"].
    for (const JSONReader* r = this; r->parent_; r = r->parent_)
        out.push_back(r->element_ == noElement ? std::string(r->key_)
                                               : "Index " + std::to_string(r->element_));
    std::reverse(out.begin(), out.end());
    return out;
}

void JSONReader::fail(Kind kind, std::string description) const {
    throw DecodingError(kind, path(), std::move(description));
}

void JSONReader::mismatch(const char* expected) const {
    Type type = typeAt(*document_, at_);
    fail(type == Type::NULL_VALUE ? Kind::valueNotFound : Kind::typeMismatch,
         std::string("Expected ") + expected + " but found " + typeName(type));
}

void JSONReader::expectRecord() const {
    if (typeAt(*document_, at_) != Type::START_OBJECT)
        mismatch("an object");
}

std::uint32_t JSONReader::after(std::uint32_t at) const {
    return static_cast<std::uint32_t>(document_->at(at).after_element());
}

std::uint32_t JSONReader::find(std::string_view key) const {
    Type type = typeAt(*document_, at_);
    // Unlike mismatch, a null or missing value here fails as typeMismatch.
    if (type != Type::START_OBJECT)
        fail(Kind::typeMismatch, std::string("Expected an object but found ") + typeName(type));
    const auto& members = membersOf(*document_, at_);
    // Of a key given twice, the last counts.
    for (auto m = members.rbegin(); m != members.rend(); ++m) {
        if (sameKey(*m, key))
            return m->value;
    }
    return 0;
}

JSONReader JSONReader::member(std::string_view key, bool mustExist) const {
    std::uint32_t at = find(key);
    if (at == 0 && mustExist) {
        auto keys = path();
        // No child reader exists for a missing key, so the key is appended here to name where the
        // member was expected.
        keys.emplace_back(key);
        throw DecodingError(Kind::keyNotFound, std::move(keys),
                            "No value associated with key \"" + std::string(key) + "\"");
    }
    return child(at, key, noElement);
}

std::vector<std::pair<std::string_view, std::uint32_t>> JSONReader::members() const {
    expectRecord();
    std::vector<std::pair<std::string_view, std::uint32_t>> out;
    for (const auto& m : membersOf(*document_, at_))
        out.emplace_back(std::string_view(m.key, m.length), m.value);
    // Stable, so that of equal keys the last given stays last, and is the one kept.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Unique over the reversed range keeps the first of each run, which is the last given: keys
    // b1, a2, b3 sort to a2, b1, b3, reverse to b3, b1, a2, leave b3 and a2 at the back, and
    // erasing the front slot gives a2, b3.
    auto last = std::unique(out.rbegin(), out.rend(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
    out.erase(out.begin(), last.base());
    return out;
}

JSONReader::Elements JSONReader::elements() const {
    if (typeAt(*document_, at_) != Type::START_ARRAY)
        mismatch("an array");
    auto array = document_->at(at_);
    // The closing bracket sits one before the place the opening word points to, so iteration stops
    // there; the count only sizes the reserve.
    return {at_ + 1, array.matching_brace_index() - 1, array.scope_count()};
}

std::string_view JSONReader::asStringView() const {
    if (typeAt(*document_, at_) != Type::STRING)
        mismatch("a string");
    return document_->at(at_).get_string_view();
}

std::string JSONReader::asString() const {
    return std::string(asStringView());
}

std::int64_t JSONReader::asInt64() const {
    auto value = document_->at(at_);
    std::string written;
    switch (typeAt(*document_, at_)) {
    case Type::INT64:
        return value.next_tape_value<std::int64_t>();
    case Type::UINT64:
        // The parser keeps integers within 64 bits as such: unsigned ones are above the signed range.
        written = std::to_string(value.next_tape_value<std::uint64_t>());
        break;
    case Type::DOUBLE: {
        // An integer respelled as a fraction at parse time is reported by its digits as written
        // rather than as the double it was parsed into.
        if (const std::string* big = document_->bigInteger(at_)) {
            written = *big;
            break;
        }
        // Integral doubles in range convert, so 3.0 gives 3 and 1e3 gives 1000, while 2.5 falls
        // through and reports "Number 2.5 does not fit in a 64-bit integer".
        double d = value.next_tape_value<double>();
        // 2^63 is exactly representable; every integral double in [-2^63, 2^63) fits.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        written = shortest(d);
        break;
    }
    default:
        mismatch("an integer");
    }
    // Reached only from the cases that break out above, since mismatch never returns.
    fail(Kind::dataCorrupted, "Number " + written + " does not fit in a 64-bit integer");
}

double JSONReader::asDouble() const {
    auto value = document_->at(at_);
    switch (typeAt(*document_, at_)) {
    case Type::INT64:
        // Integers beyond 2^53 in magnitude round to the nearest double.
        return static_cast<double>(value.next_tape_value<std::int64_t>());
    case Type::UINT64:
        return static_cast<double>(value.next_tape_value<std::uint64_t>());
    case Type::DOUBLE:
        return value.next_tape_value<double>();
    default:
        mismatch("a number");
    }
}

bool JSONReader::asBool() const {
    switch (typeAt(*document_, at_)) {
    case Type::TRUE_VALUE:
        return true;
    case Type::FALSE_VALUE:
        return false;
    default:
        mismatch("a boolean");
    }
}

Date JSONReader::asDate() const {
    // Null, including a missing member, fails before the date rule runs, so a rule never sees it.
    if (isNull())
        mismatch("a date");
    return decoder_.decodeDate(*this);
}

Date JSONDecoder::decodeDate(const JSONReader& reader) const {
    if (dateRule_)
        return dateRule_(reader);
    // The default rule reads the value as a number, so a date given as a string fails as
    // typeMismatch.
    return Date{reader.as<double>()};
}

} // namespace platform
