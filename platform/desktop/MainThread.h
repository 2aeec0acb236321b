#pragma once

#include <functional>

namespace platform {

// The hosting program's main thread, where the clipboard and the browser are asked. The program
// that owns the main thread installs an executor that queues a function onto it (and runs it at
// once when called on the main thread itself); with none installed, work runs on the caller.
struct MainThread {
    using Executor = std::function<void(std::function<void()>)>;

    // Runs `work` through the executor and waits until it has run; rethrows what it threw. Throws
    // std::future_error (broken promise) when the executor drops the work without running it.
    static void run(std::function<void()> work);
    // nullptr returns to running work on the caller.
    static void install(Executor executor);
};

} // namespace platform
