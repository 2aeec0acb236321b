#include "platform/desktop/MainThread.h"

#include "platform/desktop/Installed.h"

#include <future>

namespace platform {
namespace {

Installed<MainThread::Executor> installed;

} // namespace

void MainThread::run(std::function<void()> work) {
    auto executor = installed.get();
    if (!executor || !*executor) {
        work();
        return;
    }
    // Shared, so that the executor may copy the function; dropping every copy unrun breaks the promise.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    auto done = task->get_future();
    (*executor)([task] { (*task)(); });
    task.reset();
    done.get();
}

void MainThread::install(Executor executor) {
    installed.set(executor ? std::make_shared<Executor>(std::move(executor)) : nullptr);
}

} // namespace platform
