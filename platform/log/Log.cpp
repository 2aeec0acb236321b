#include "platform/log/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {
namespace {

std::mutex sinkMutex;
Log::Sink& sink() {
    static Log::Sink s;
    return s;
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
    syslog(LOG_NOTICE, "%s", s.c_str());
    std::fprintf(stderr, "%s\n", s.c_str());
}

void Log::setSink(Sink s) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

} // namespace platform
