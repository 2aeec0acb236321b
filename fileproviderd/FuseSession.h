#pragma once

#include "fileproviderd/MountSettings.h"

#include <filesystem>
#include <string>
#include <thread>

struct fuse_session;
struct fuse_lowlevel_ops;

namespace platform::fileproviderd {

// One FUSE mount: the kernel session at the mount point and the loop that answers it, on threads
// of its own. Mounted with auto_unmount, so the kernel lets go of the mount point even when the
// process dies. The destructor unmounts and waits for the loop to end.
class FuseSession {
public:
    // Throws std::runtime_error when the session cannot be made or mounted.
    FuseSession(const fuse_lowlevel_ops& operations, void* userdata, const std::filesystem::path& mountPoint,
                const std::string& name, LoopOptions options);
    ~FuseSession();
    FuseSession(const FuseSession&) = delete;
    FuseSession& operator=(const FuseSession&) = delete;

    fuse_session* get() const { return session_; }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }

    // Lets go of a mount point that a dead process left behind ("Transport endpoint is not
    // connected"); false when there was none.
    static bool clearStaleMount(const std::filesystem::path& mountPoint);
    // Whether a file system is mounted at the path, read from /proc/self/mountinfo (without
    // touching the path, which may hang).
    static bool isMountPoint(const std::filesystem::path& mountPoint);

private:
    void stop();

    fuse_session* session_ = nullptr;
    std::filesystem::path mountPoint_;
    std::string device_; // "major:minor" of the connection
    std::thread loop_;
};

} // namespace platform::fileproviderd
