#include "fileproviderd/WorkingSet.h"

#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"

namespace platform::fileproviderd {
namespace {

constexpr std::string_view anchorKey = "anchor";

bool isExpired(const std::exception_ptr& error) {
    auto e = FileProviderError::from(error);
    return e && e->is(FileProviderError::Code::syncAnchorExpired);
}

} // namespace

WorkingSet::WorkingSet(Replica& replica, const Provider& provider, Downloads& downloads, Uploads& uploads)
    : replica_(replica), provider_(provider), downloads_(downloads), uploads_(uploads),
      thread_([this](std::stop_token stop) { run(stop); }) {}

WorkingSet::~WorkingSet() {
    stop();
}

void WorkingSet::stop() {
    thread_.request_stop();
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WorkingSet::signal() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    changed_.notify_all();
}

std::uint64_t WorkingSet::completedPasses() {
    std::lock_guard lock(mutex_);
    return completed_;
}

void WorkingSet::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return requested_; })) {
        requested_ = false;
        lock.unlock();
        try {
            pass();
        } catch (const std::exception& e) {
            Log::line(std::string("Pandrel: the vault could not be brought up to date: ") + e.what());
        }
        lock.lock();
        ++completed_;
        changed_.notify_all();
    }
}

void WorkingSet::pass() {
    auto& table = replica_.table;
    auto stored = table.value(anchorKey);
    if (!stored) {
        itemPass();
    } else {
        FileProviderSyncAnchor anchor{*stored};
        for (bool more = true; more;) {
            Provider::Changes changes;
            try {
                changes = provider_.enumerateChanges(anchor);
            } catch (...) {
                if (!isExpired(std::current_exception()))
                    throw;
                itemPass();
                break;
            }
            table.transaction([&] {
                replica_.apply(changes.updated);
                replica_.remove(changes.deleted);
                table.setValue(anchorKey, changes.anchor.bytes);
            });
            anchor = changes.anchor;
            more = changes.moreComing;
        }
    }
    downloads_.keep(table.keptOnlineFiles());
    uploads_.retry();
}

void WorkingSet::itemPass() {
    auto& table = replica_.table;
    replica_.apply({provider_.item(FileProviderRootContainerItemIdentifier)});
    const auto pass = table.beginPass();
    provider_.enumerateItems(FileProviderWorkingSetContainerItemIdentifier,
                             [&](Provider::Items items) { replica_.apply(items); });
    auto anchor = provider_.currentSyncAnchor();
    table.transaction([&] {
        replica_.finishPass(pass);
        if (anchor)
            table.setValue(anchorKey, anchor->bytes);
        else
            table.removeValue(anchorKey);
    });
}

} // namespace platform::fileproviderd
