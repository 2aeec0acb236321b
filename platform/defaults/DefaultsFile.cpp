/*
 * Reads and writes JSON settings files through a process-wide cache keyed by path. A read stats
 * the file and reuses the cached document while device, inode, size and both timestamps match;
 * otherwise it parses again and caches the result only if the file did not change during the read.
 * An update takes an exclusive flock on a sibling ".lock" file, parses the file afresh, applies
 * the caller's edit, replaces the file by rename, and caches the written document under its new
 * identity. Cached documents are const and shared, so a caller may keep pointers into them.
 */
#include "platform/defaults/DefaultsFile.h"

#include "platform/core/FileWrite.h"
#include "platform/core/PrivateFiles.h"

#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A file's stat fingerprint. A rename-based replacement gives a new inode, and an in-place edit
// normally changes the size or the times, so either one misses the cache.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct Entry {
    Identity identity;
    std::shared_ptr<const nlohmann::json> document;
};

std::mutex cacheMutex;
std::map<std::filesystem::path, Entry>& cache() {
    static std::map<std::filesystem::path, Entry> c;
    return c;
}

std::optional<Identity> identityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

nlohmann::json parseFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad JSON parses to a discarded value, which is not an object. A
    // missing, unreadable or non-object file therefore becomes {}.
    auto document = nlohmann::json::parse(text.str(), nullptr, false);
    return document.is_object() ? document : nlohmann::json::object();
}

std::shared_ptr<const nlohmann::json> emptyDocument() {
    // One shared empty object serves every missing file, so reading an absent file allocates
    // nothing.
    static const auto empty = std::make_shared<const nlohmann::json>(nlohmann::json::object());
    return empty;
}

void remember(const std::filesystem::path& file, const Identity& id,
              std::shared_ptr<const nlohmann::json> doc) {
    std::lock_guard lock(cacheMutex);
    cache()[file] = Entry{id, std::move(doc)};
}

// Holds the suite's lock file for the duration of a write.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        auto lockPath = file;
        lockPath += ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Blocks until the exclusive lock is held and retries when a signal interrupts the wait.
        // When the lock file cannot be opened, fd_ stays -1 and no lock is taken.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor releases the flock.
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

std::shared_ptr<const nlohmann::json> DefaultsFile::read(const std::filesystem::path& file) {
    auto id = identityOf(file);
    if (!id)
        return emptyDocument();
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache().find(file);
        if (it != cache().end() && it->second.identity == *id)
            return it->second.document;
    }
    // Parsing happens outside the cache mutex, so two threads may parse the same changed file;
    // whichever calls remember last leaves its copy in the cache.
    auto document = std::make_shared<const nlohmann::json>(parseFile(file));
    // Only remember what was read if the file did not change while it was read.
    if (auto after = identityOf(file); after && *after == *id)
        remember(file, *id, document);
    return document;
}

void DefaultsFile::update(const std::filesystem::path& file,
                          const std::function<void(nlohmann::json&)>& change) {
    try {
        PrivateFiles::makeFolder(file.parent_path());
    } catch (const std::system_error&) {
        return; // nowhere to write
    }
    FileLock lock(file);
    // Parses the file under the lock rather than taking the cached copy, so keys written by other
    // processes in the meantime are kept.
    nlohmann::json document = identityOf(file) ? parseFile(file) : nlohmann::json::object();
    change(document);
    std::string text = document.dump();

    // The file is written 0600 and without fsync; if the write fails, the cache is left as it was.
    if (!replaceFile(file, text, 0600, false))
        return;
    // The identity is taken after the rename while the lock is still held, so it describes the
    // file this update wrote, as long as other writers take the lock too.
    if (auto id = identityOf(file))
        remember(file, *id, std::make_shared<const nlohmann::json>(std::move(document)));
}

} // namespace platform
