#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>

namespace platform {

// A value computed from one stored value of a defaults suite (see UserDefaults::valueForKey), kept
// for as long as that stored value is the one the suite holds. Stored values are never changed
// once read, so meeting the same object again means meeting the same contents: a large value read
// far more often than written is then parsed once per change rather than once per read.
template <class T>
class DerivedValue {
public:
    // `make` computes the value from the stored one, or from nullptr when the key is missing.
    template <class Make>
    std::shared_ptr<const T> get(const std::shared_ptr<const nlohmann::json>& stored, Make make) {
        if (!stored)
            return std::make_shared<const T>(make(nullptr));
        std::lock_guard lock(mutex_);
        // A source that has gone cannot be confused with a new value at its address: lock() fails.
        if (auto source = source_.lock(); !source || source.get() != stored.get()) {
            value_ = std::make_shared<const T>(make(stored.get()));
            source_ = stored;
        }
        return value_;
    }

private:
    std::mutex mutex_;
    std::weak_ptr<const nlohmann::json> source_;
    std::shared_ptr<const T> value_;
};

} // namespace platform
