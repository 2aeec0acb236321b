#include "fileproviderd/Interruption.h"

#include <cerrno>
#include <utility>

namespace platform::fileproviderd {
namespace {

thread_local Interruption* current = nullptr;

} // namespace

void Interruption::interrupt() {
    // The stops run under the lock, so that a hook that goes waits until its stop has run.
    std::lock_guard lock(mutex_);
    if (interrupted_)
        return;
    interrupted_ = true;
    for (const auto& stop : stops_)
        stop();
}

Interruption::Scope::Scope(Interruption& interruption) : outer_(std::exchange(current, &interruption)) {}

Interruption::Scope::~Scope() {
    current = outer_;
}

Interruption::Hook::Hook(Interruption* owner, std::function<void()> stop) : owner_(owner) {
    if (!owner_)
        return;
    {
        std::lock_guard lock(owner_->mutex_);
        stop_ = owner_->stops_.insert(owner_->stops_.end(), std::move(stop));
        if (owner_->interrupted_)
            (*stop_)();
    }
    // Outside the lock: the watch may report an interrupt that came before at once.
    if (owner_->hooks_++ == 0 && owner_->watch_)
        owner_->watch_(*owner_, true);
}

Interruption::Hook::~Hook() {
    if (!owner_)
        return;
    // Once the watch stopped, no interrupt arrives any more; one under way has run.
    if (--owner_->hooks_ == 0 && owner_->watch_)
        owner_->watch_(*owner_, false);
    std::lock_guard lock(owner_->mutex_);
    owner_->stops_.erase(stop_);
}

Interruption::Hook Interruption::onInterrupt(std::function<void()> stop) {
    return Hook(current, std::move(stop));
}

std::system_error Interruption::error() {
    return std::system_error(EINTR, std::generic_category(), "interrupted");
}

} // namespace platform::fileproviderd
