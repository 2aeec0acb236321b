#pragma once

#include "devservice/Database.h"
#include "devservice/State.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>

namespace pandrel::devservice {

// The state behind one lock, and the folders of the file contents. With a data folder each change
// writes the records it touched to DIR/state.db, in one transaction, and the state is read back from
// there at start; without one it lives in memory and the contents in a temporary folder that goes
// away with the store.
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

    // Runs f on the state and saves what it changed. f checks everything before it changes anything,
    // so a refusal (an exception) leaves the state as it was; whatever it did change is saved all the
    // same, so that the disk never lags behind memory.
    template <class F>
    auto change(F&& f) {
        std::lock_guard lock(mutex_);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, State&>>) {
                f(state_);
                save();
            } else {
                auto result = f(state_);
                save();
                return result;
            }
        } catch (...) {
            save();
            throw;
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
    // The records changed since the last call, as the database keeps them (none without one).
    std::vector<Database::Record> changes();
    void save();

    std::filesystem::path root_;
    bool temporary_ = false;
    std::unique_ptr<Database> database_; // absent without a data folder
    mutable std::mutex mutex_;
    State state_;
    std::tuple<std::string, std::int64_t, std::int64_t> saved_; // epoch, seq, compacted through
};

} // namespace pandrel::devservice
