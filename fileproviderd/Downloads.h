#pragma once

#include "fileproviderd/Provider.h"
#include "fileproviderd/Replica.h"
#include "fileproviderd/SharedRuns.h"
#include "fileproviderd/WorkQueue.h"

#include <vector>

namespace platform::fileproviderd {

// Brings files' contents into the content store: on demand when a program opens a file, and
// eagerly for the files the content policy keeps. One download per file at a time, shared by
// everyone who needs it.
class Downloads {
public:
    Downloads(Replica& replica, const Provider& provider, unsigned eagerThreads);

    // Returns once the file's contents are local; throws the provider's error when they cannot be
    // fetched (the file stays online only). A caller whose work is interrupted stops waiting with
    // EINTR; the download goes on for the others, and stops once nobody waits for it.
    void ensureLocal(Inode inode);
    // Fetches these files in the background (failures are logged and retried after the next pass).
    void keep(const std::vector<Inode>& files);
    void stop() { eager_.stop(); }

private:
    void fetch(Inode inode);

    Replica& replica_;
    const Provider& provider_;
    SharedRuns<Inode> runs_;
    WorkQueue eager_;
};

} // namespace platform::fileproviderd
