#pragma once

#include <filesystem>

namespace platform::fileproviderd {

// The service's state (item tables, contents, recovered files, the list of domains) is the user's
// alone, whatever the umask: folders 0700, files 0600.
struct PrivateFiles {
    // Makes the folder, and each folder above it that is missing, private. Throws
    // std::system_error.
    static void makeFolder(const std::filesystem::path& folder);
    // Opens the file with `flags` (O_CREAT and O_CLOEXEC added), made private also when it was
    // there before. The descriptor, or -1 with errno set.
    static int openFile(const std::filesystem::path& file, int flags);
    // Makes the folder and everything below it private, as an earlier version may have left them
    // readable by others. Symbolic links are left alone; failures are ignored.
    static void tighten(const std::filesystem::path& folder);
};

} // namespace platform::fileproviderd
