#include "fileproviderd/LogFile.h"

#include "platform/core/Directories.h"
#include "platform/core/FileWrite.h"
#include "platform/core/PrivateFiles.h"

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

std::string localTime() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32];
    // The prefix is date, time and a space. When either call fails, the line is written without
    // one rather than dropped.
    if (!::localtime_r(&now, &parts) || std::strftime(text, sizeof text, "%F %T ", &parts) == 0)
        return {};
    return text;
}

} // namespace

LogFile::LogFile(std::filesystem::path file, std::uintmax_t bound) : file_(std::move(file)), bound_(bound) {}

LogFile::~LogFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::filesystem::path LogFile::defaultFile() {
    return stateDirectory() / "pandrel-fileproviderd" / "log";
}

bool LogFile::open() {
    try {
        PrivateFiles::makeFolder(file_.parent_path());
    } catch (const std::system_error&) {
        return false;
    }
    fd_ = PrivateFiles::openFile(file_, O_WRONLY | O_APPEND);
    return fd_ >= 0;
}

bool LogFile::append(std::string_view line) {
    std::string bytes = localTime();
    bytes.append(line).push_back('\n');
    std::lock_guard lock(mutex_);
    // A failed open is tried again on the next line, so a log folder that becomes writable later
    // still gets lines.
    if (fd_ < 0 && !open())
        return false;
    struct stat st {};
    // The size check skips an empty file, so a line longer than the bound is written rather than
    // rotating forever. With a 100-byte bound and 90 bytes written, a 20-byte line rotates first.
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) + bytes.size() > bound_) {
        std::error_code ec;
        // A failed rename is ignored: the same file is reopened for appending and the line goes
        // past the bound.
        std::filesystem::rename(file_, std::filesystem::path(file_) += ".1", ec);
        ::close(fd_);
        fd_ = -1;
        if (!open())
            return false;
    }
    return writeAll(fd_, bytes.data(), bytes.size());
}

} // namespace platform::fileproviderd
