#pragma once

#include "fileproviderd/Downloads.h"
#include "fileproviderd/Provider.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/Uploads.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform::fileproviderd {

// Keeps the item table in step with the vault through the working set's enumerator, on a thread of
// its own: a change pass from the stored sync anchor whenever signalled; without an anchor, or when
// the provider says it expired, an item pass over every item that replaces the table's view. After
// each pass the files the content policy keeps are downloaded and waiting uploads retried. A failed
// pass leaves everything as it was and is tried again 1, 2, 4… seconds later (at most a minute
// apart), or at the next signal. So is a pass whose enumerator goes back to an anchor it gave
// before: a feed that does not move on is not asked again and again.
class WorkingSet {
public:
    WorkingSet(Replica& replica, const Provider& provider, Downloads& downloads, Uploads& uploads);
    ~WorkingSet();
    WorkingSet(const WorkingSet&) = delete;
    WorkingSet& operator=(const WorkingSet&) = delete;

    // A pass soon (one more after the running one, however often it is called meanwhile). The
    // number of the pass that follows the signal: once completedPasses() reaches it, that pass ran.
    std::uint64_t signal();
    void stop();
    // Passes run to their end so far, successful or not.
    std::uint64_t completedPasses();

private:
    void run(std::stop_token stop);
    void pass();
    void itemPass();

    Replica& replica_;
    const Provider& provider_;
    Downloads& downloads_;
    Uploads& uploads_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool requested_ = false;
    std::uint64_t started_ = 0;
    std::uint64_t completed_ = 0;
    std::jthread thread_;
};

} // namespace platform::fileproviderd
