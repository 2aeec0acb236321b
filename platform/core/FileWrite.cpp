/*
 * Writes whole buffers to descriptors and replaces files by writing a temporary sibling and
 * renaming it over the target. replaceFile uses writeAll for the payload and relies on rename for
 * the swap.
 */
#include "platform/core/FileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would otherwise loop forever, so it counts as a failure, as does any
        // error other than EINTR.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool replaceFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode, bool durable) {
    auto temp = file;
    // The suffix carries the process id, so for example settings.json becomes
    // settings.json.tmp.4242, and different processes use different temporaries.
    temp += ".tmp." + std::to_string(::getpid());
    ::unlink(temp.c_str()); // a leftover of a crashed writer would keep its own mode
    // O_EXCL refuses to open an existing file, so `mode` is always applied to a freshly created
    // one.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    if (durable)
        ok = ::fsync(fd) == 0 && ok;
    // Errors from close count as well, since some write errors are reported only when the
    // descriptor is closed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
