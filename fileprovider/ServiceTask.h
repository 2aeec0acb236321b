#pragma once

#include "fileprovider/ProviderError.h"
#include "kit/client/TovikAPI.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/task/Task.h"

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace pandrel {

// A completion handler that answers once: the first call runs it (and lets it go), later calls do
// nothing. Copies share the one handler.
template <class... Args>
class Once {
public:
    explicit Once(std::function<void(Args...)> handler)
        : state_(std::make_shared<State>(std::move(handler))) {}

    void operator()(Args... args) const {
        std::function<void(Args...)> handler;
        {
            std::lock_guard lock(state_->mutex);
            handler = std::exchange(state_->handler, nullptr);
        }
        if (handler)
            handler(std::move(args)...);
    }

private:
    struct State {
        explicit State(std::function<void(Args...)> h) : handler(std::move(h)) {}
        std::mutex mutex;
        std::function<void(Args...)> handler;
    };
    std::shared_ptr<State> state_;
};

// The error an operation answers with: the user-cancelled error when its task was cancelled (the
// transfer stopped because it was asked to), else the service's error mapped by providerError.
inline std::exception_ptr answerError(std::exception_ptr error) {
    if (error && platform::Task::isCancelled())
        return std::make_exception_ptr(platform::FileProviderError::userCancelled());
    return providerError(std::move(error));
}

// How every operation of the extension that reaches the service runs: a fresh client, built on
// the calling thread from the configured server and the stored session, handed to `work` on an
// unstructured task of `scope`. `work` answers success; whatever throws on the way (building the
// client, starting the task, the work, its answer) reaches `fail` as the answer's error, so that
// an answer always comes. Answer through a Once, so that an answer given is never repeated.
template <class Work>
platform::Task startServiceTask(const platform::TaskScope& scope, Work work,
                                std::function<void(std::exception_ptr)> fail) {
    std::optional<tovik::TovikAPI> api;
    std::exception_ptr early;
    try {
        api = tovik::TovikAPI::configured();
    } catch (...) {
        early = std::current_exception();
    }
    auto body = [api = std::move(api), early, work = std::move(work), fail] {
        try {
            if (early)
                std::rethrow_exception(early);
            work(*api);
        } catch (...) {
            fail(answerError(std::current_exception()));
        }
    };
    try {
        return platform::Task::spawn(std::move(body), scope);
    } catch (...) {
        fail(answerError(std::current_exception())); // no task will answer
        return {};
    }
}

} // namespace pandrel
