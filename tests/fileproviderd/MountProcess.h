#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace pandrel::test {

// The vault mounted by a process of its own (fileproviderd_mount_child), for tests that kill the
// service as kill -9 would. It signs in with `token` against the server of the inherited HOME's
// settings, keeps its state in `stateFolder` and, given `maxFileBytes`, cannot write a file larger
// than that, as on a full disk. The constructor returns once the vault is mounted.
class MountProcess {
public:
    MountProcess(const std::filesystem::path& stateFolder, const std::filesystem::path& mountPoint,
                 const std::filesystem::path& module, const std::string& token,
                 std::optional<std::size_t> maxFileBytes = std::nullopt);
    // Kills it when it still runs.
    ~MountProcess();
    MountProcess(const MountProcess&) = delete;
    MountProcess& operator=(const MountProcess&) = delete;

    // SIGKILL, then waits until the kernel has let go of the mount.
    void kill();

private:
    std::filesystem::path mountPoint_;
    pid_t pid_ = -1;
};

} // namespace pandrel::test
