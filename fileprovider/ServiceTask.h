#pragma once

#include "kit/client/TovikAPI.h"
#include "platform/task/Task.h"

#include <exception>
#include <utility>

namespace pandrel {

// How every operation of the extension that reaches the service runs: a fresh client, built on
// the calling thread from the configured server and the stored session, handed to `work` on an
// unstructured task of its own. Nobody waits for the task or cancels it.
template <class Work>
void startServiceTask(Work work) {
    platform::Task::spawn([api = tovik::TovikAPI::configured(), work = std::move(work)] { work(api); });
}

// Runs `work` and gives what it threw, or nullptr: so that a completion handler is called once,
// outside the try, whatever happened.
template <class Work>
std::exception_ptr failureOf(Work&& work) {
    try {
        std::forward<Work>(work)();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace pandrel
