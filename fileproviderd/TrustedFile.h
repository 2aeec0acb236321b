#pragma once

#include <filesystem>
#include <stdexcept>

namespace platform::fileproviderd {

// A file open for reading that only root and the user could have put where its path leads: every
// folder from "/" down to it, every link on the way and the file itself belong to root or to the
// user, and nobody else may write to them. A folder others may write to counts only when it is
// sticky (as /tmp is): there, nobody moves or removes what is not theirs. What is open is what was
// checked: the path is walked one folder at a time from an open descriptor of the folder above, a
// link is followed only where it lies in such a folder, and the file is checked as it is open.
class TrustedFile {
public:
    // The reason a file is not trusted: "<path> is writable by others", "<path> belongs to another
    // user", or why it could not be reached.
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Opens an absolute path. Throws Refused.
    explicit TrustedFile(const std::filesystem::path& path);
    ~TrustedFile();
    TrustedFile(TrustedFile&& other) noexcept;
    TrustedFile& operator=(TrustedFile&&) = delete;
    TrustedFile(const TrustedFile&) = delete;
    TrustedFile& operator=(const TrustedFile&) = delete;

    int fd() const { return fd_; }
    // The open file's own path, which names it whatever becomes of the path it was opened by.
    std::filesystem::path descriptorPath() const;

private:
    int fd_ = -1;
};

} // namespace platform::fileproviderd
