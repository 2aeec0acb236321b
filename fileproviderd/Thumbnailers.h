#pragma once

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::fileproviderd {

// Recognises the file managers' thumbnail makers, so that opening an online-only file for a
// thumbnail is refused instead of downloading it: a file manager showing a folder would otherwise
// download every file in it.
class Thumbnailers {
public:
    // The well-known thumbnail makers, and the thumbnail makers that the thumbnailer entries under
    // `dataDirs` (each dir's thumbnailers/*.thumbnailer, Exec and TryExec) name.
    explicit Thumbnailers(const std::vector<std::string>& dataDirs);
    // The data folders of the session: $XDG_DATA_HOME and $XDG_DATA_DIRS.
    static std::vector<std::string> sessionDataDirs();

    // Whether the process (its command line, or its name when the command line cannot be read) is a
    // thumbnail maker.
    bool isThumbnailer(pid_t pid) const;
    // Whether a program with this command line is one.
    bool isThumbnailer(const std::vector<std::string>& commandLine) const;

private:
    std::set<std::string> programs_;
};

} // namespace platform::fileproviderd
