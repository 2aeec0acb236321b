/*
 * Runs the sync passes on one thread. run waits under the mutex for requested_, clears it, counts
 * the pass in started_, runs it unlocked, then counts it in completed_ and wakes waiters. pass
 * follows the change feed from the anchor stored in the table, committing each batch with its new
 * anchor. It falls back to itemPass when no anchor is stored or the stored one has expired.
 * itemPass rebuilds the table from a full enumeration and stores whatever anchor the provider
 * gives at the end.
 */
#include "fileproviderd/WorkingSet.h"

#include "fileproviderd/RetryDelay.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"

#include <chrono>
#include <set>
#include <stdexcept>

namespace platform::fileproviderd {
namespace {

constexpr std::string_view anchorKey = "anchor";

// True only when the error converts to a FileProviderError with the syncAnchorExpired code; any
// other error, including one from cannot convert, gives false.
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

std::uint64_t WorkingSet::signal() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    changed_.notify_all();
    // With started_ at 3, a running pass is number 3 and has already read requested_, so the
    // caller waits for completedPasses to reach 4, the next pass, which will see this request.
    return started_ + 1;
}

std::uint64_t WorkingSet::completedPasses() {
    std::lock_guard lock(mutex_);
    return completed_;
}

void WorkingSet::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    int failures = 0;
    while (!stop.stop_requested()) {
        auto signalled = [&] { return requested_; };
        // After a failure the wait also ends once the retry delay has passed, so the failed pass
        // runs again without a signal.
        if (failures == 0)
            changed_.wait(lock, stop, signalled);
        else
            changed_.wait_until(lock, stop, std::chrono::steady_clock::now() + retryDelay(failures),
                                signalled);
        if (stop.stop_requested())
            break;
        // Cleared before the pass runs, so a signal that arrives during the pass asks for one
        // more.
        requested_ = false;
        ++started_;
        lock.unlock();
        try {
            pass();
            failures = 0;
        } catch (const std::exception& e) {
            ++failures;
            Log::line(std::string("Pandrel: the vault could not be brought up to date: ") + e.what() +
                      "; trying again in " + std::to_string(retryDelay(failures).count()) + " s");
        }
        lock.lock();
        // Failed passes count too, so the number a caller got from signal is reached even when
        // that pass fails.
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
        // seen starts with the stored anchor, so a feed that gives that same anchor back with more
        // coming is caught as a loop.
        std::set<std::string> seen{anchor.bytes};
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
            // More to come from an anchor already seen would be asked for again and again.
            if (changes.moreComing && !seen.insert(changes.anchor.bytes).second)
                throw std::runtime_error("the change feed went back to a cursor it had given");
            // Changes and the new anchor commit together, so a pass that fails partway resumes
            // from the last committed batch.
            table.transaction([&] {
                replica_.applyChanges(changes.updated);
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
    // The root item is applied before the pass begins; the value beginPass returns goes to
    // finishPass, which commits in the same transaction as the anchor.
    replica_.apply({provider_.item(FileProviderRootContainerItemIdentifier)});
    const auto pass = table.beginPass();
    provider_.enumerateItems(FileProviderWorkingSetContainerItemIdentifier,
                             [&](Provider::Items items) { replica_.apply(items); });
    // The anchor is read after the enumeration. Without one, the stored value is removed, so the
    // next pass is an item pass again.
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
