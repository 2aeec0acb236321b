/*
 * Runs blocking HTTP transfers over libcurl through one share handle per session, so every
 * transfer made through it reuses DNS answers, TLS sessions and open connections, each kind
 * guarded by a mutex of its own. Each of data, upload and download builds a CurlTransfer on that
 * handle, sets where the reply body goes and where the request body comes from, and only then
 * performs it. A download writes into a new prefixed file held under an exclusive flock while it
 * runs, and removeAbandonedDownloads deletes only the prefixed files whose lock it can take at
 * once.
 */
#include "platform/http/HTTPSession.h"

#include "platform/http/CurlTransfer.h"

#include <array>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

// The share handle: DNS answers, TLS sessions and open connections live across calls.
struct HTTPSession::Impl {
    CURLSH* share = nullptr;
    // Indexed by the curl_lock_data value libcurl passes; the array has a slot for every value
    // below CURL_LOCK_DATA_LAST.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
        // The callbacks find the mutexes through this pointer, which stays valid because Impl
        // lives behind a unique_ptr and is never moved.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Impl() { curl_share_cleanup(share); }

    // Shared and exclusive access take the same mutex, so any two users of one kind of data
    // exclude each other.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

namespace {

constexpr std::string_view downloadPrefix = "download-";

// Retries a lock interrupted by a signal; any other failure, including EWOULDBLOCK under LOCK_NB,
// returns false.
bool lock(int fd, int how) {
    int result;
    do {
        result = ::flock(fd, how);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A new download file, locked. A sweeper that locked it first may have removed it before we got
// the lock: then it is made anew.
int createLockedFile(const std::filesystem::path& directory, std::filesystem::path& file) {
    for (;;) {
        // mkostemp replaces the six X's in place, so each try gets a fresh writable copy of the
        // pattern.
        std::string pattern = (directory / downloadPrefix).string() + "XXXXXX";
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "The file could not be created.");
        struct stat opened {
        }, named{};
        // If a sweeper locked and unlinked the new file before this lock was taken, the name is
        // gone or names another inode, so the descriptor is dropped and a new name is tried.
        if (lock(fd, LOCK_EX) && ::fstat(fd, &opened) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            file = pattern;
            return fd;
        }
        ::close(fd);
    }
}

} // namespace

void HTTPSession::removeAbandonedDownloads(const std::filesystem::path& directory) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (!entry.path().filename().string().starts_with(downloadPrefix))
            continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // LOCK_NB fails at once on a file a running download holds, which is then kept; a file
        // that locks is unlinked while the lock is still held.
        if (lock(fd, LOCK_EX | LOCK_NB))
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

bool TransportError::isReplyTooLarge() const {
    return code_ == CURLE_FILESIZE_EXCEEDED;
}

HTTPSession& HTTPSession::shared() {
    static HTTPSession session;
    return session;
}

HTTPSession::HTTPSession() : impl_(std::make_unique<Impl>()) {}
HTTPSession::~HTTPSession() = default;

HTTPSession::DataResult HTTPSession::data(const HTTPRequest& request) {
    CurlTransfer t(impl_->share, request);
    std::string body;
    t.receiveInto(body);
    t.sendBody(request.body);
    HTTPResponse response = t.perform();
    return {std::move(body), std::move(response)};
}

HTTPSession::DataResult HTTPSession::upload(const HTTPRequest& request, const FileRange& range) {
    CurlTransfer t(impl_->share, request);
    std::string body;
    t.receiveInto(body);
    t.sendFile(range);
    HTTPResponse response = t.perform();
    return {std::move(body), std::move(response)};
}

HTTPSession::DownloadResult HTTPSession::download(const HTTPRequest& request,
                                                  const std::filesystem::path& directory) {
    std::filesystem::path file;
    int fd = createLockedFile(directory, file);
    try {
        CurlTransfer t(impl_->share, request);
        t.receiveInto(fd);
        t.sendBody(request.body);
        HTTPResponse response = t.perform();
        // A close that fails has still released the descriptor: it is never closed again.
        int closed = ::close(std::exchange(fd, -1));
        if (closed != 0)
            throw std::system_error(errno, std::generic_category(), "The file could not be written.");
        return {file, std::move(response)};
    } catch (...) {
        // Closes only a descriptor the try block has not already released, then removes the
        // partial file before rethrowing.
        if (fd >= 0)
            ::close(fd);
        ::unlink(file.c_str());
        throw;
    }
}

} // namespace platform
