/*
 * Builds a set of program base names counted as thumbnail makers and matches processes against it.
 * The set is a fixed list plus the programs that the Exec and TryExec lines of .thumbnailer
 * entries name, kept only when the name contains "thumb". For a pid the command line is read from
 * /proc. When that is empty, the process name in comm is compared instead, allowing for the
 * kernel's 15-byte cut. A KIO worker counts when one of its later arguments has a base name
 * starting with "thumbnail".
 */
#include "fileproviderd/Thumbnailers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::fileproviderd {
namespace {

// Compared with the base name of a command line's first word, or with a process's comm.
const char* const wellKnown[] = {
    "gdk-pixbuf-thumbnailer", "gnome-thumbnail-font",   "gsf-office-thumbnailer",
    "gnome-epub-thumbnailer", "gnome-mobi-thumbnailer", "totem-video-thumbnailer",
    "evince-thumbnailer",     "ffmpegthumbnailer",      "tumblerd",
    "atril-thumbnailer",      "xreader-thumbnailer",
};

// "/usr/bin/evince-thumbnailer" gives "evince-thumbnailer"; a string without '/' comes back whole,
// and one ending in '/' gives an empty name.
std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program an Exec or TryExec line runs: its first word.
std::string programOf(const std::string& value) {
    // Splits on whitespace with no regard for quotes: "/usr/bin/gdk-pixbuf-thumbnailer -s %s %u
    // %o" gives "gdk-pixbuf-thumbnailer", and an empty value gives an empty name.
    std::istringstream words(value);
    std::string first;
    words >> first;
    return baseName(first);
}

// Arguments in cmdline end with NUL bytes; splitting on '\0' yields one string per argument, with
// no empty one after the last. A missing file or an empty cmdline gives an empty list.
std::vector<std::string> readCommandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

} // namespace

Thumbnailers::Thumbnailers(const std::vector<std::string>& dataDirs) {
    for (const char* name : wellKnown)
        programs_.insert(name);
    for (const auto& dir : dataDirs) {
        // With ec, a dataDir that has no thumbnailers folder is skipped instead of throwing.
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(dir) / "thumbnailers", ec)) {
            if (entry.path().extension() != ".thumbnailer")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                for (const char* key : {"Exec=", "TryExec="})
                    if (line.starts_with(key))
                        // Entries may run general tools (an image converter) that users also run
                        // themselves; only programs that are thumbnail makers by name count.
                        if (auto program = programOf(line.substr(std::string(key).size()));
                            program.find("thumb") != std::string::npos)
                            programs_.insert(program);
        }
    }
}

std::vector<std::string> Thumbnailers::sessionDataDirs() {
    std::vector<std::string> dirs;
    // XDG_DATA_HOME wins when set and non-empty; otherwise $HOME/.local/share is used, and with
    // neither set there is no user folder.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        dirs.emplace_back(home);
    else if (const char* h = std::getenv("HOME"); h && *h)
        dirs.push_back(std::string(h) + "/.local/share");
    const char* system = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to /usr/local/share:/usr/share; empty entries, as
    // in "a::b", are dropped.
    std::istringstream list(system && *system ? system : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':'))
        if (!dir.empty())
            dirs.push_back(dir);
    return dirs;
}

bool Thumbnailers::isThumbnailer(pid_t pid) const {
    auto commandLine = readCommandLine(pid);
    if (commandLine.empty()) {
        // A process that hides its command line still has a name (cut to 15 bytes).
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(in, name);
        if (name.empty())
            return false;
        for (const auto& program : programs_)
            if (program == name || (name.size() == 15 && program.starts_with(name)))
                return true;
        return false;
    }
    return isThumbnailer(commandLine);
}

bool Thumbnailers::isThumbnailer(const std::vector<std::string>& commandLine) const {
    if (commandLine.empty())
        return false;
    const auto program = baseName(commandLine.front());
    if (programs_.contains(program))
        return true;
    // KDE's thumbnails come from a KIO worker that loads the thumbnail plug-in.
    if (program.starts_with("kioworker") || program.starts_with("kioslave") ||
        program.starts_with("kdeinit")) {
        // Only the arguments after the worker's own name are checked.
        for (std::size_t i = 1; i < commandLine.size(); ++i)
            if (baseName(commandLine[i]).starts_with("thumbnail"))
                return true;
    }
    return false;
}

} // namespace platform::fileproviderd
