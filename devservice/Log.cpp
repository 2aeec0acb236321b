/*
 * Writes log lines through a sink; the default sink writes each line to standard error and flushes
 * it.
 */
#include "devservice/Log.h"

#include <cstdio>
#include <mutex>

namespace pandrel::devservice {

Log::Log()
    : sink_([](const std::string& line) {
          // The static mutex is shared by every default Log, so lines from concurrent threads do
          // not interleave.
          static std::mutex mutex;
          std::lock_guard lock(mutex);
          std::fputs((line + "\n").c_str(), stderr);
          std::fflush(stderr);
      }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::line(const std::string& text) const {
    sink_("devservice: " + text);
}

} // namespace pandrel::devservice
