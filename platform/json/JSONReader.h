#pragma once

#include "platform/core/Date.h"
#include "platform/json/DecodingError.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class JSONDecoder;
class JSONDocument;
class JSONReader;
struct ParsedJSON;

// A record type reads itself with `static T decode(const JSONReader&)`.
template <class T>
concept DecodableRecord = requires(const JSONReader& r) {
    { T::decode(r) } -> std::same_as<T>;
};

// A record that reads nothing of its value (`static constexpr bool readsNothing = true`): any JSON
// value gives one, not only an object.
template <class T>
concept RecordReadingNothing = DecodableRecord<T> && T::readsNothing;

// One place in a parsed JSON document: the value, the way to it from the top of the document and
// the decoder whose rules (dates) apply. Every failure is a DecodingError naming its kind and the
// key path, which is only spelled out when a failure needs it.
//
// A reader refers to its document and to the reader it was reached from: it is used while both
// are alive, as decoding does, and never kept.
class JSONReader {
public:
    const JSONDecoder& decoder() const { return decoder_; }
    bool isNull() const;
    // The keys (and "Index N" for array elements) from the top of the document to this value.
    std::vector<std::string> path() const;

    // This value read as T; null fails as valueNotFound, another JSON type as typeMismatch.
    // std::string_view gives a view into the document, valid while it is being decoded.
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
        std::uint32_t at = find(key);
        if (isNullAt(at))
            return std::nullopt;
        return child(at, key, noElement).template as<T>();
    }
    // A member whose absence or null gives the fallback; a wrong type still fails.
    template <class T>
    T defaulted(std::string_view key, T fallback) const {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // The member as a reader of its own; with mustExist, a missing member fails as keyNotFound,
    // else it reads as null.
    JSONReader member(std::string_view key, bool mustExist) const;

    [[noreturn]] void fail(DecodingError::Kind kind, std::string description) const;

private:
    friend class JSONDocument;

    static constexpr std::size_t noElement = static_cast<std::size_t>(-1);

    // The elements of an array: their places on the tape, first to one past the last.
    struct Elements {
        std::uint32_t first;
        std::uint32_t end;
        std::size_t count;
    };

    JSONReader(const ParsedJSON& document, std::uint32_t at, const JSONReader* parent, std::string_view key,
               std::size_t element, const JSONDecoder& decoder)
        : document_(&document), at_(at), parent_(parent), key_(key), element_(element), decoder_(decoder) {}

    JSONReader child(std::uint32_t at, std::string_view key, std::size_t element) const {
        return {*document_, at, this, key, element, decoder_};
    }
    // The place of the member's value; 0 when it is missing. Fails unless this is an object.
    std::uint32_t find(std::string_view key) const;
    bool isNullAt(std::uint32_t at) const;
    Elements elements() const;
    std::uint32_t after(std::uint32_t at) const;
    // Every member, ordered by key; of a key given twice, the last.
    std::vector<std::pair<std::string_view, std::uint32_t>> members() const;
    // Fails for a value that is not of the type expected: null as valueNotFound, else typeMismatch.
    [[noreturn]] void mismatch(const char* expected) const;
    void expectRecord() const;

    std::string asString() const;
    std::string_view asStringView() const;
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

    const ParsedJSON* document_;
    std::uint32_t at_;         // the value's place on the document's tape; 0 for a missing member
    const JSONReader* parent_; // null at the top of the document
    std::string_view key_;     // this member's key, unless it is an array element
    std::size_t element_;      // this element's index in its array, or noElement
    const JSONDecoder& decoder_;
};

template <class T>
T JSONReader::as() const {
    return read(Tag<T>{});
}

template <class U>
std::vector<U> JSONReader::read(Tag<std::vector<U>>) const {
    Elements all = elements();
    std::vector<U> out;
    out.reserve(all.count);
    std::size_t i = 0;
    for (std::uint32_t at = all.first; at != all.end; at = after(at))
        out.push_back(child(at, {}, i++).template as<U>());
    return out;
}

template <class U>
std::map<std::string, U> JSONReader::read(Tag<std::map<std::string, U>>) const {
    std::map<std::string, U> out;
    for (const auto& [key, at] : members())
        out.emplace_hint(out.end(), key, child(at, key, noElement).template as<U>());
    return out;
}

template <class U>
std::optional<U> JSONReader::read(Tag<std::optional<U>>) const {
    if (isNull())
        return std::nullopt;
    return as<U>();
}

template <class T>
T JSONReader::read(Tag<T>) const {
    if constexpr (std::is_same_v<T, std::string>)
        return asString();
    else if constexpr (std::is_same_v<T, std::string_view>)
        return asStringView();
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
        if constexpr (!RecordReadingNothing<T>)
            expectRecord();
        return T::decode(*this);
    }
}

} // namespace platform
