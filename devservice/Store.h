#pragma once

#include "devservice/State.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>

namespace pandrel::devservice {

// The state behind one lock, and the folders of the file contents. With a data folder the state is
// written to DIR/state.json after every change and read back at start; without one it lives in memory
// and the contents in a temporary folder that goes away with the store.
class Store {
public:
    explicit Store(const std::optional<std::filesystem::path>& data);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    template <class F>
    auto read(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(std::as_const(state_));
    }

    // Runs f on the state and saves it. f checks everything before it changes anything, so a
    // refusal (an exception) leaves the state as it was.
    template <class F>
    auto change(F&& f) {
        std::lock_guard lock(mutex_);
        if constexpr (std::is_void_v<std::invoke_result_t<F, State&>>) {
            f(state_);
            save();
        } else {
            auto result = f(state_);
            save();
            return result;
        }
    }

    // Where the contents of a vault file and of a transfer's file are kept, by their service-made ids.
    std::filesystem::path vaultFile(const std::string& id) const { return root_ / "blobs" / ("v-" + id); }
    std::filesystem::path transferFile(const std::string& transferId, const std::string& fileId) const {
        return root_ / "blobs" / ("t-" + transferId + "-" + fileId);
    }
    std::filesystem::path upload(const std::string& id) const { return root_ / "uploads" / id; }
    std::filesystem::path sink(const std::string& name) const { return root_ / "sink" / name; }

private:
    void load();
    void save() const;

    std::filesystem::path root_;
    bool temporary_ = false;
    mutable std::mutex mutex_;
    State state_;
};

} // namespace pandrel::devservice
