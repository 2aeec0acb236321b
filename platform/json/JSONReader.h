#pragma once

#include "platform/core/Date.h"
#include "platform/json/DecodingError.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class JSONDecoder;
class JSONReader;

// A record type reads itself with `static T decode(const JSONReader&)`.
template <class T>
concept DecodableRecord = requires(const JSONReader& r) {
    { T::decode(r) } -> std::same_as<T>;
};

// One place in a JSON document being decoded: the value, the key path that leads to it, and the
// decoder whose rules (dates) apply. Every failure is a DecodingError naming its kind and path.
class JSONReader {
public:
    JSONReader(const nlohmann::json& value, std::vector<std::string> path, const JSONDecoder& decoder)
        : value_(value), path_(std::move(path)), decoder_(decoder) {}

    const nlohmann::json& json() const { return value_; }
    const std::vector<std::string>& path() const { return path_; }
    const JSONDecoder& decoder() const { return decoder_; }
    bool isNull() const { return value_.is_null(); }

    // This value read as T; null fails as valueNotFound, another JSON type as typeMismatch.
    template <class T>
    T as() const;

    // A member that must be present and not null.
    template <class T>
    T required(std::string_view key) const {
        return member(key, true).template as<T>();
    }
    // A member that may be missing or null; any other value must read as T.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const nlohmann::json* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        return child(*v, std::string(key)).template as<T>();
    }
    // A member whose absence or null gives the fallback; a wrong type still fails.
    template <class T>
    T defaulted(std::string_view key, T fallback) const {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // The member as a reader of its own; with mustExist, a missing member fails as keyNotFound.
    JSONReader member(std::string_view key, bool mustExist) const;

    [[noreturn]] void fail(DecodingError::Kind kind, std::string description) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    JSONReader child(const nlohmann::json& v, std::string key) const {
        return {v, appended(std::move(key)), decoder_};
    }
    std::vector<std::string> appended(std::string key) const;
    void expectObject() const;
    void expectNotNull(const char* type) const;

    std::string asString() const;
    std::int64_t asInt64() const;
    double asDouble() const;
    bool asBool() const;
    Date asDate() const;

    template <class T>
    struct Tag {};
    template <class U>
    std::vector<U> read(Tag<std::vector<U>>) const;
    template <class U>
    std::map<std::string, U> read(Tag<std::map<std::string, U>>) const;
    template <class U>
    std::optional<U> read(Tag<std::optional<U>>) const;
    template <class T>
    T read(Tag<T>) const;

    const nlohmann::json& value_;
    std::vector<std::string> path_;
    const JSONDecoder& decoder_;
};

template <class T>
T JSONReader::as() const {
    return read(Tag<T>{});
}

template <class U>
std::vector<U> JSONReader::read(Tag<std::vector<U>>) const {
    expectNotNull("an array");
    if (!value_.is_array())
        fail(DecodingError::Kind::typeMismatch,
             "Expected an array but found " + std::string(value_.type_name()));
    std::vector<U> out;
    out.reserve(value_.size());
    for (std::size_t i = 0; i < value_.size(); ++i)
        out.push_back(child(value_[i], "Index " + std::to_string(i)).template as<U>());
    return out;
}

template <class U>
std::map<std::string, U> JSONReader::read(Tag<std::map<std::string, U>>) const {
    expectNotNull("an object");
    expectObject();
    std::map<std::string, U> out;
    for (const auto& [key, v] : value_.items())
        out.emplace(key, child(v, key).template as<U>());
    return out;
}

template <class U>
std::optional<U> JSONReader::read(Tag<std::optional<U>>) const {
    if (value_.is_null())
        return std::nullopt;
    return as<U>();
}

template <class T>
T JSONReader::read(Tag<T>) const {
    if constexpr (std::is_same_v<T, std::string>)
        return asString();
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return asInt64();
    else if constexpr (std::is_same_v<T, double>)
        return asDouble();
    else if constexpr (std::is_same_v<T, bool>)
        return asBool();
    else if constexpr (std::is_same_v<T, Date>)
        return asDate();
    else {
        static_assert(DecodableRecord<T>, "no JSON reading for this type");
        expectNotNull("an object");
        expectObject();
        return T::decode(*this);
    }
}

} // namespace platform
