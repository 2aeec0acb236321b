#pragma once

#include <utility>

namespace pandrel {

// The stored value of an observable property: a write says whether it changed the value, compared
// by value, so that the owner sends its change signal only for a real change.
template <class T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    // Stores `value`; true when it differs from the value stored before. An equal value costs one
    // comparison: it is neither copied nor moved.
    template <class U>
    bool set(U&& value) {
        if (value == value_)
            return false;
        value_ = std::forward<U>(value);
        return true;
    }

private:
    T value_{};
};

} // namespace pandrel
