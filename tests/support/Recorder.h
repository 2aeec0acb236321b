#pragma once

#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileprovider/FileProviderItemProtocol.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pandrel::test {

// The identifiers of items, in order.
inline std::vector<platform::FileProviderItemIdentifier>
itemIdentifiers(const std::vector<std::shared_ptr<platform::FileProviderItemProtocol>>& items) {
    std::vector<platform::FileProviderItemIdentifier> ids;
    for (const auto& item : items)
        ids.push_back(item->itemIdentifier());
    return ids;
}

// The shared part of the recording fakes: the names of the calls in the order they arrived, from
// any thread, a wait for the call that finishes an operation (which comes on another thread), and
// the error that call carried.
class Recorder {
public:
    std::vector<std::string> calls() const {
        return locked([&] { return calls_; });
    }
    int finishCount() const {
        return locked([&] { return finished_; });
    }
    // True once a finishing call has arrived; false when none came within the timeout.
    bool waitUntilFinished(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return finished_ > 0; });
    }

    std::exception_ptr error() const {
        return locked([&] { return error_; });
    }
    std::optional<platform::FileProviderError> fileProviderError() const {
        return platform::FileProviderError::from(error());
    }

protected:
    // Runs `store` and notes the call under one lock, so that readers never see half a call.
    template <typename Store>
    void record(std::string call, bool finishing, Store&& store) {
        {
            std::lock_guard lock(mutex_);
            std::forward<Store>(store)();
            calls_.push_back(std::move(call));
            finished_ += finishing ? 1 : 0;
        }
        changed_.notify_all();
    }
    // Runs `get` under the lock, to read or change a subclass's records.
    template <typename Get>
    std::invoke_result_t<Get> locked(Get&& get) const {
        std::lock_guard lock(mutex_);
        return std::forward<Get>(get)();
    }

    void finishWithError(std::string call, std::exception_ptr error) {
        record(std::move(call), true, [&] { error_ = std::move(error); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
    int finished_ = 0;
    std::exception_ptr error_;
};

} // namespace pandrel::test
