// The reader against the rules it keeps, told the nlohmann::json way: for any bytes, decoding a few
// shapes of value with platform::JSONDecoder gives exactly what the same rules give over
// nlohmann::json's parse of those bytes (the value, or the kind and key path of the failure).
// Where the two are meant to differ the reference says so: a NUL byte ends nlohmann's text but is
// never JSON, and an integer below -2^63 reads as -2^63 there but fails as out of range here.
#include "platform/json/JSONDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using nlohmann::json;
using Kind = platform::DecodingError::Kind;

// The kind and coding path of a failed decode, compared member by member. compare builds one for
// our side from the DecodingError's kind() and codingPath(), and At::fail throws one for the
// reference side.
struct Failure {
    Kind kind;
    std::vector<std::string> path;
    bool operator==(const Failure&) const = default;
};

// The reference cannot tell which answer is meant.
struct Undecided {};

// A place in nlohmann's document and the way to it.
struct At {
    // This is a reference into the parsed document, so an At must not outlive that json.
    const json& value;
    // Holds keys, plus "Index N" for array elements, from the root down to value.
    std::vector<std::string> path;

    [[noreturn]] void fail(Kind kind) const { throw Failure{kind, path}; }
    // Copies the path before appending, so this At is unchanged and each sibling starts from the
    // parent's path.
    At child(const json& v, std::string key) const {
        auto p = path;
        p.push_back(std::move(key));
        return {v, std::move(p)};
    }
};

// Chooses a read overload by type, since a function template cannot be overloaded on its return
// type alone.
template <class T>
struct Tag {};

// Declared ahead so the container overloads below can recurse through read<U>.
template <class T>
T read(const At& at);

// For every non-optional type, null fails as valueNotFound rather than typeMismatch.
void expectNotNull(const At& at) {
    if (at.value.is_null())
        at.fail(Kind::valueNotFound);
}

std::string read(const At& at, Tag<std::string>) {
    expectNotNull(at);
    if (!at.value.is_string())
        at.fail(Kind::typeMismatch);
    return at.value.get<std::string>();
}

bool read(const At& at, Tag<bool>) {
    expectNotNull(at);
    if (!at.value.is_boolean())
        at.fail(Kind::typeMismatch);
    return at.value.get<bool>();
}

// is_number also accepts integers, so "1" reads as 1.0.
double read(const At& at, Tag<double>) {
    expectNotNull(at);
    if (!at.value.is_number())
        at.fail(Kind::typeMismatch);
    return at.value.get<double>();
}

// Unsigned values above INT64_MAX, such as 9223372036854775808, fail as dataCorrupted. Floats must
// be whole and in range: 2.0 reads as 2, 2.5 fails, and 1e19 fails. The upper bound uses >=
// because 2^63 is exact as a double but not as an int64.
std::int64_t read(const At& at, Tag<std::int64_t>) {
    expectNotNull(at);
    const json& v = at.value;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            at.fail(Kind::dataCorrupted);
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (!v.is_number_float())
        at.fail(Kind::typeMismatch);
    double d = v.get<double>();
    // nlohmann stores both texts in the comment as the same double -2^63, so the reference cannot
    // tell which one it had and compare skips this input.
    if (d == -9223372036854775808.0)
        throw Undecided{}; // "-9223372036854775808.0" reads; "-9223372036854775809" does not
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        at.fail(Kind::dataCorrupted);
    return static_cast<std::int64_t>(d);
}

// The first element that fails ends the read, and its "Index i" key is reported.
template <class U>
std::vector<U> read(const At& at, Tag<std::vector<U>>) {
    expectNotNull(at);
    if (!at.value.is_array())
        at.fail(Kind::typeMismatch);
    std::vector<U> out;
    for (std::size_t i = 0; i < at.value.size(); ++i)
        out.push_back(read<U>(at.child(at.value[i], "Index " + std::to_string(i))));
    return out;
}

// items() walks nlohmann's keys in its own order, so when several values fail, the first in that
// order is the one reported.
template <class U>
std::map<std::string, U> read(const At& at, Tag<std::map<std::string, U>>) {
    expectNotNull(at);
    if (!at.value.is_object())
        at.fail(Kind::typeMismatch);
    std::map<std::string, U> out;
    for (const auto& [key, v] : at.value.items())
        out.emplace(key, read<U>(at.child(v, key)));
    return out;
}

// A null yields nullopt without reading U, so null inside an optional never fails; any other value
// is read as U at the same path.
template <class U>
std::optional<U> read(const At& at, Tag<std::optional<U>>) {
    if (at.value.is_null())
        return std::nullopt;
    return read<U>(at);
}

// A type accepted by platform::RecordReadingNothing skips the object check, so any non-null value,
// even 5 or [], reads as that record.
template <class R>
R read(const At& at, Tag<R>) {
    if constexpr (!platform::RecordReadingNothing<R>) {
        expectNotNull(at);
        if (!at.value.is_object())
            at.fail(Kind::typeMismatch);
    }
    return R::reference(at);
}

template <class T>
T read(const At& at) {
    return read(at, Tag<T>{});
}

// Fails as typeMismatch at the record's own path when the value is not an object.
const json* find(const At& at, const char* key) {
    if (!at.value.is_object())
        at.fail(Kind::typeMismatch);
    auto it = at.value.find(key);
    return it == at.value.end() ? nullptr : &*it;
}

// A missing key fails as keyNotFound with a path ending in that key; a missing "id" at the top
// gives the path ["id"]. A key that is present but null goes on to read<T>, which fails as
// valueNotFound.
template <class T>
T required(const At& at, const char* key) {
    const json* v = find(at, key);
    if (!v)
        throw Failure{Kind::keyNotFound, at.child(at.value, key).path};
    return read<T>(at.child(*v, key));
}

// A missing key and a null value both give nullopt.
template <class T>
std::optional<T> optional(const At& at, const char* key) {
    const json* v = find(at, key);
    if (!v || v->is_null())
        return std::nullopt;
    return read<T>(at.child(*v, key));
}

// Records of the shapes the kit's replies have, each read both ways.
struct Inner {
    bool flag;
    std::vector<std::string> tags;

    // JSONReader::defaulted is mirrored in reference as optional(...).value_or, so a missing "t"
    // and "t":null both give empty tags.
    static Inner decode(const platform::JSONReader& r) {
        return {r.required<bool>("f"), r.defaulted<std::vector<std::string>>("t", {})};
    }
    static Inner reference(const At& at) {
        return {required<bool>(at, "f"),
                optional<std::vector<std::string>>(at, "t").value_or(std::vector<std::string>{})};
    }
    bool operator==(const Inner&) const = default;
};

struct Outer {
    std::int64_t id;
    std::optional<std::string> name;
    std::optional<double> size;
    std::optional<Inner> inner;
    std::map<std::string, std::optional<std::int64_t>> counts;

    static Outer decode(const platform::JSONReader& r) {
        return {r.required<std::int64_t>("id"), r.optional<std::string>("name"), r.optional<double>("size"),
                r.optional<Inner>("inner"),
                r.defaulted<std::map<std::string, std::optional<std::int64_t>>>("c", {})};
    }
    static Outer reference(const At& at) {
        return {required<std::int64_t>(at, "id"), optional<std::string>(at, "name"),
                optional<double>(at, "size"), optional<Inner>(at, "inner"),
                optional<std::map<std::string, std::optional<std::int64_t>>>(at, "c").value_or(
                    std::map<std::string, std::optional<std::int64_t>>{})};
    }
    bool operator==(const Outer&) const = default;
};

// readsNothing marks the record as one whose reference skips the object check.
struct Nothing {
    static constexpr bool readsNothing = true;
    static Nothing decode(const platform::JSONReader&) { return {}; }
    static Nothing reference(const At&) { return {}; }
    bool operator==(const Nothing&) const = default;
};

template <class T>
using Outcome = std::variant<T, Failure>;

// Prints the difference and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void differ(std::string_view type, std::string_view what) {
    std::fprintf(stderr, "decoding as %.*s: %.*s\n", static_cast<int>(type.size()), type.data(),
                 static_cast<int>(what.size()), what.data());
    std::abort();
}

// Any exception from decode other than DecodingError is not caught here and leaves the fuzzer
// entry point.
template <class T>
void compare(std::string_view type, std::string_view bytes, const json* document) {
    Outcome<T> ours = Failure{};
    try {
        ours = platform::JSONDecoder().decode<T>(bytes);
    } catch (const platform::DecodingError& e) {
        ours = Failure{e.kind(), e.codingPath()};
    }
    // When nlohmann could not parse the bytes, the reference expects dataCorrupted with an empty
    // path.
    Outcome<T> theirs = Failure{Kind::dataCorrupted, {}};
    if (document) {
        try {
            theirs = read<T>(At{*document, {}});
        } catch (const Failure& f) {
            theirs = f;
        } catch (const Undecided&) {
            return;
        }
    }
    if (ours == theirs)
        return;
    // When both sides fail, the message gives only the kind numbers and path lengths.
    if (std::holds_alternative<Failure>(ours) && std::holds_alternative<Failure>(theirs)) {
        const auto& a = std::get<Failure>(ours);
        const auto& b = std::get<Failure>(theirs);
        std::string what = "failed as kind " + std::to_string(static_cast<int>(a.kind)) + " at " +
                           std::to_string(a.path.size()) + " keys, not kind " +
                           std::to_string(static_cast<int>(b.kind)) + " at " + std::to_string(b.path.size());
        differ(type, what);
    }
    differ(type, std::holds_alternative<Failure>(ours)     ? "failed, the reference decoded"
                 : std::holds_alternative<Failure>(theirs) ? "decoded, the reference failed"
                                                           : "decoded another value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<json> document;
    // json::parse over the whole range throws on trailing text, so only input that is a single
    // JSON value gets a document.
    try {
        // nlohmann's text ends at a NUL byte, which is never JSON: such bytes must fail.
        if (bytes.find('\0') == std::string_view::npos)
            document = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception&) {
    }
    // A null doc tells compare that the reference fails as dataCorrupted.
    const json* doc = document ? &*document : nullptr;
    compare<std::vector<std::int64_t>>("integers", bytes, doc);
    compare<std::vector<double>>("doubles", bytes, doc);
    compare<std::vector<std::optional<bool>>>("optional booleans", bytes, doc);
    compare<std::map<std::string, std::string>>("map of strings", bytes, doc);
    compare<std::map<std::string, std::vector<std::optional<std::int64_t>>>>("map of lists", bytes, doc);
    compare<Outer>("record", bytes, doc);
    compare<std::vector<Outer>>("records", bytes, doc);
    // null gives nullopt, and any other value nlohmann parses gives Nothing, since no object is
    // required.
    compare<std::optional<Nothing>>("a record reading nothing", bytes, doc);
    return 0;
}
