#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What the programs keep for the user (settings, the stored session's file, the service's state) is
// the user's alone, whatever the umask: folders 0700, files 0600. A folder made for the user's files
// where none was, the XDG base folders included, is 0700 too.
struct PrivateFiles {
    // Makes each missing folder of the path, the folder itself included, 0700; folders that are
    // there stay as they are. True when it made the folder itself. Throws std::system_error.
    static bool makeFolders(const std::filesystem::path& folder);
    // Makes the folders as makeFolders does, and the folder itself private also when it was there
    // before (an earlier version may have left it open to others). Throws std::system_error.
    static void makeFolder(const std::filesystem::path& folder);
    // Opens the file with `flags` (O_CREAT and O_CLOEXEC added), made private also when it was
    // there before. The descriptor, or -1 with errno set.
    static int openFile(const std::filesystem::path& file, int flags);
    // Why someone other than the user could have changed the file: it or its folder is not the
    // user's own, or the group or others may write to it. nullopt when only the user could.
    static std::optional<std::string> othersCouldChange(const std::filesystem::path& file);
    // Makes the folder and everything below it private, as an earlier version may have left them
    // readable by others. Symbolic links are left alone; failures are ignored.
    static void tighten(const std::filesystem::path& folder);
};

} // namespace platform
