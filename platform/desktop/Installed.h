#pragma once

#include <memory>
#include <mutex>

namespace platform {

// One object the hosting program installs for the whole process, read from any thread. Readers
// get their own reference, so an install meanwhile never pulls the object from under them. Its
// state is initialised before any code runs, so a namespace-scope instance is safe to use anywhere.
template <class T>
class Installed {
public:
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // The installed object, or a new Fallback when there is none.
    template <class Fallback>
    std::shared_ptr<T> getOr() const {
        if (auto value = get())
            return value;
        return std::make_shared<Fallback>();
    }
    void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

} // namespace platform
