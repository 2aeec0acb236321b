#pragma once

#include <type_traits>

namespace platform {

// Marks a scoped enum as a set of bit options, as the framework's option types are. Specialise for
// an enum to give it |, & and contains(); the values stay the framework's numbers.
template <typename E>
struct IsOptionSet : std::false_type {};

template <typename E>
concept OptionSet = std::is_enum_v<E> && IsOptionSet<E>::value;

template <OptionSet E>
constexpr E operator|(E a, E b) {
    using Bits = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<Bits>(a) | static_cast<Bits>(b));
}

template <OptionSet E>
constexpr E operator&(E a, E b) {
    using Bits = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<Bits>(a) & static_cast<Bits>(b));
}

// Whether every bit of `options` is set in `set`.
template <OptionSet E>
constexpr bool contains(E set, E options) {
    return (set & options) == options;
}

} // namespace platform
