#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace platform::fileproviderd {

// The service's log where it has no journal: each line after its local time, appended to a file
// (0600, in a 0700 folder). A line that would take the file past its bound moves it to `<file>.1`,
// in place of the one before, and starts it afresh; so the two stay within twice the bound.
class LogFile {
public:
    static constexpr std::uintmax_t defaultBound = 1024 * 1024;

    explicit LogFile(std::filesystem::path file, std::uintmax_t bound = defaultBound);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // $XDG_STATE_HOME/pandrel-fileproviderd/log
    static std::filesystem::path defaultFile();

    // False when the line could not be written.
    bool append(std::string_view line);

private:
    bool open();

    const std::filesystem::path file_;
    const std::uintmax_t bound_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace platform::fileproviderd
