#include "platform/log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex sinkMutex;
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}

bool standardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (!stream || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    int length = 0;
    return std::sscanf(stream, "%llu:%llu%n", &device, &inode, &length) == 2 && stream[length] == '\0' &&
           device == st.st_dev && inode == st.st_ino;
}

} // namespace

void Log::line(std::string_view text) {
    std::string s(text);
    {
        std::lock_guard lock(sinkMutex);
        if (sink()) {
            sink()(s);
            return;
        }
    }
    if (!toJournal())
        syslog(LOG_NOTICE, "%s", s.c_str());
    std::fprintf(stderr, "%s\n", s.c_str());
}

void Log::setSink(Sink s) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

bool Log::toJournal() {
    static const bool journal = standardErrorIsJournal(); // standard error stays what it was
    return journal;
}

} // namespace platform
