#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// One plain line to the system log and to standard error. When standard error is the journal (a
// systemd unit's), only there: the system log would reach the journal a second time. A program may
// put an output of its own in place (the file-provider service's log file); tests install a sink
// to read the lines.
//
// Lines carry text from elsewhere (the service's error texts, item names): every control
// character is written visibly (\n, \r, \t, \x1b, \u009b for C1), and so is each bidirectional
// control (\u202e) and each byte that is not UTF-8 (\xff), so that no line can forge another, show
// other than what it holds, or reach a terminal as a command. Other text stays as it is, and a line
// that was escaped once comes out the same again.
class Log {
public:
    using Sink = std::function<void(const std::string&)>;
    static void line(std::string_view text);
    // Replaces the output while set; nullptr returns to syslog and standard error.
    static void setSink(Sink sink);
    // Whether standard error is the journal: systemd names the stream it gives a unit's standard
    // error in JOURNAL_STREAM ("device:inode"), which a redirected standard error no longer is.
    static bool toJournal();
};

} // namespace platform
