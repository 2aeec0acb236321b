#pragma once

#include "platform/core/Date.h"
#include "platform/text/Text.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace tovik {

// Equality and hashing of a record over its fields, given once as a tuple of references (the
// record's fields()). Strings compare the platform's way: canonically equivalent ones are equal
// and hash alike. Dates compare as points in time; an absent optional equals only another one.
struct RecordFields {
    template <class Tuple>
    static bool equal(const Tuple& a, const Tuple& b) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (same(std::get<I>(a), std::get<I>(b)) && ...);
        }
        (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
    }

    template <class Tuple>
    static std::size_t hash(const Tuple& t) {
        std::size_t seed = 0;
        std::apply([&](const auto&... field) { ((seed = combine(seed, hashOf(field))), ...); }, t);
        return seed;
    }

private:
    static bool same(const std::string& a, const std::string& b) { return platform::text::equal(a, b); }
    template <class T>
    static bool same(const T& a, const T& b) {
        return a == b;
    }
    template <class T>
    static bool same(const std::optional<T>& a, const std::optional<T>& b) {
        return a && b ? same(*a, *b) : a.has_value() == b.has_value();
    }

    static std::size_t hashOf(const std::string& s) { return platform::text::hash(s); }
    template <class T>
    static std::size_t hashOf(const T& v) {
        return std::hash<T>()(v);
    }
    template <class T>
    static std::size_t hashOf(const std::optional<T>& v) {
        return v ? combine(1, hashOf(*v)) : 0;
    }

    static std::size_t combine(std::size_t seed, std::size_t h) {
        return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};

} // namespace tovik
