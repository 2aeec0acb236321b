#include "fileproviderd/LogFile.h"

#include "platform/core/Directories.h"
#include "platform/core/FileWrite.h"

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

std::string localTime() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32];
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
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ec);
    if (ec)
        return false;
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return false;
    ::fchmod(fd_, 0600);
    return true;
}

bool LogFile::append(std::string_view line) {
    std::string bytes = localTime();
    bytes.append(line).push_back('\n');
    std::lock_guard lock(mutex_);
    if (fd_ < 0 && !open())
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) + bytes.size() > bound_) {
        std::error_code ec;
        std::filesystem::rename(file_, std::filesystem::path(file_) += ".1", ec);
        ::close(fd_);
        fd_ = -1;
        if (!open())
            return false;
    }
    return writeAll(fd_, bytes.data(), bytes.size());
}

} // namespace platform::fileproviderd
