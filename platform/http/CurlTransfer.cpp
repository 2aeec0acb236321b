#include "platform/http/CurlTransfer.h"

#include "platform/core/FileWrite.h"
#include "platform/core/FreeSpace.h"
#include "platform/task/Task.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The texts users see, in the words of the desktop platform where it has them.
std::string describe(CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return "cancelled";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "A server with the specified hostname could not be found.";
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to the server.";
    case CURLE_OPERATION_TIMEDOUT:
        return "The request timed out.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many HTTP redirects";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return "The network connection was lost.";
    default:
        return *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
    }
}

long seconds(double interval) {
    return std::max(1L, std::lround(interval));
}

} // namespace

CurlTransfer::CurlTransfer(CURLSH* share, const HTTPRequest& request)
    : easy_(curl_easy_init()), request_(request) {
    if (!easy_)
        throw TransportError(CURLE_FAILED_INIT, "The HTTP client could not start.");
    curl_easy_setopt(easy_, CURLOPT_SHARE, share);
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Credentials stay with the host they were meant for (also for custom Authorization headers).
    curl_easy_setopt(easy_, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    // The timeout is an idle timeout: a long transfer that keeps moving is never cut off.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, seconds(request.timeoutInterval));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, seconds(request.timeoutInterval));
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(easy_, CURLOPT_UPLOAD_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);

    // A POST stays a plain POST, so that a 301, 302 or 303 turns it into a GET without a body and a
    // 307 or 308 repeats it, as the desktop platform's session does; a custom method would be kept
    // on every redirect.
    const std::string& method = request.method;
    if (method == "HEAD")
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    else if (method != "GET" && method != "POST")
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());

    // Only the request's own fields: no default Accept, Content-Type or Expect from libcurl.
    for (const char* suppressed : {"Accept", "Content-Type", "Expect"})
        if (!request.headers.value(suppressed))
            headerList_ = curl_slist_append(headerList_, (std::string(suppressed) + ":").c_str());
    for (const auto& [name, value] : request.headers.fields())
        headerList_ = curl_slist_append(headerList_, (name + (value.empty() ? ";" : ": " + value)).c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

CurlTransfer::~CurlTransfer() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
    if (source_ >= 0)
        ::close(source_);
}

void CurlTransfer::sendBody(const std::string& body) {
    const std::string& method = request_.method;
    if (method == "GET" || method == "HEAD")
        return;
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (method != "POST")
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void CurlTransfer::sendFile(const FileRange& range) {
    source_ = ::open(range.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source_ < 0)
        throw std::system_error(errno, std::generic_category(), "The file could not be read.");
    range_ = range;
    curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(range.length));
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &CurlTransfer::onSeek);
    curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
}

void CurlTransfer::receiveInto(std::string& sink) {
    stringSink_ = &sink;
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWriteString);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::receiveInto(int fd) {
    fileSink_ = fd;
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWriteFile);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
}

// Runs the transfer on a multi handle of its own, waking at least every 100 ms to look at the task's
// cancellation: libcurl's progress callback alone comes only once a second while no bytes move.
CURLcode CurlTransfer::run() {
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), easy_) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_GOT_NOTHING;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;
        if (!running)
            break;
        if (Task::isCancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy_);
    return code;
}

HTTPResponse CurlTransfer::perform() {
    CURLcode code = run();
    // Local files failing are file errors; only the transfer's own failures are transport errors.
    if (code != CURLE_OK && belowFloor_)
        throw FreeSpace::notEnough();
    if (code != CURLE_OK && fileError_ != 0)
        throw std::system_error(fileError_, std::generic_category(),
                                fileSink_ >= 0 ? "The file could not be written."
                                               : "The file could not be read.");
    // The redirect that was not followed is the reply: its status and headers, without its body.
    if (code == CURLE_WRITE_ERROR && leftOrigin_)
        code = CURLE_OK;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && tooLarge_)
        throw TransportError(CURLE_FILESIZE_EXCEEDED, "resource exceeds maximum size", status);
    if (code != CURLE_OK)
        throw TransportError(code, describe(code, error_));
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    auto url = effective ? URL::parse(effective) : std::nullopt;
    return HTTPResponse{url.value_or(request_.url), status, std::move(received_)};
}

// Whether the reply whose headers just ended is a redirect that libcurl would follow out of the
// request's origin; it is stopped there, before anything goes to the other one.
bool CurlTransfer::leavesOrigin() {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    auto location = received_.value("Location");
    char* current = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
    auto from = current ? URL::parse(current) : std::nullopt;
    if (status < 300 || status > 399 || status == 304 || !location || !from)
        return false;
    auto to = URL::resolve(*location, *from);
    return !to || to->origin() != request_.url.origin();
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) { // a new response (after a redirect or 100 Continue)
        t->received_ = HTTPHeaders();
        return size * count;
    }
    // The blank line that ends a reply's headers.
    if ((line == "\r\n" || line == "\n") && t->request_.staysWithinOrigin && t->leavesOrigin()) {
        t->leftOrigin_ = true;
        return 0;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return size * count;
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    t->received_.append(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return size * count;
}

// Counts the body as it arrives, after content decoding, so that a small compressed reply cannot
// grow past the limit either. Anything short of the whole makes libcurl fail the transfer.
bool CurlTransfer::accept(size_t bytes) {
    bodySize_ += bytes;
    if (request_.maximumReplySize && bodySize_ > *request_.maximumReplySize) {
        tooLarge_ = true;
        return false;
    }
    return true;
}

size_t CurlTransfer::onWriteString(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (!t->accept(size * count))
        return 0;
    t->stringSink_->append(data, size * count);
    return size * count;
}

// The disk is looked at on the first bytes, where the whole announced length must fit too, and
// again before the bytes written since could have taken a quarter of the room that was left above
// the floor (at most every 4 MiB): downloads side by side cannot go far below it, and one that runs
// at disk speed reads the free space a few hundred times a second at most.
bool CurlTransfer::roomFor(size_t bytes) {
    if (!request_.freeSpaceFloor)
        return true;
    if (bytes <= unchecked_) {
        unchecked_ -= bytes;
        return true;
    }
    const bool first = bodySize_ == bytes;
    auto available = FreeSpace::available(fileSink_);
    if (!available)
        return true; // the write itself fails when the disk is full
    const std::uint64_t room =
        *available > *request_.freeSpaceFloor ? *available - *request_.freeSpaceFloor : 0;
    curl_off_t announced = -1;
    if (first)
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (bytes > room || (announced > 0 && static_cast<std::uint64_t>(announced) > room)) {
        belowFloor_ = true;
        return false;
    }
    constexpr std::uint64_t recheck = 4 << 20;
    unchecked_ = std::min((room - bytes) / 4, recheck);
    return true;
}

size_t CurlTransfer::onWriteFile(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    size_t total = size * count;
    if (!t->accept(total) || !t->roomFor(total))
        return 0;
    if (!writeAll(t->fileSink_, data, total)) {
        t->fileError_ = errno;
        return 0;
    }
    return total;
}

size_t CurlTransfer::onRead(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    auto left = static_cast<curl_off_t>(t->range_.length) - t->sent_;
    size_t want = std::min<size_t>(size * count, static_cast<size_t>(std::max<curl_off_t>(left, 0)));
    if (want == 0)
        return 0;
    ssize_t n;
    do {
        n = ::pread(t->source_, data, want, static_cast<off_t>(t->range_.offset) + t->sent_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) { // the file shrank or cannot be read: the body would come up short
        t->fileError_ = n < 0 ? errno : EIO;
        return CURL_READFUNC_ABORT;
    }
    t->sent_ += n;
    return static_cast<size_t>(n);
}

int CurlTransfer::onSeek(void* self, curl_off_t offset, int origin) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (origin != SEEK_SET || offset < 0 || offset > static_cast<curl_off_t>(t->range_.length))
        return CURL_SEEKFUNC_CANTSEEK;
    t->sent_ = offset;
    return CURL_SEEKFUNC_OK;
}

int CurlTransfer::onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return Task::isCancelled() ? 1 : 0;
}

} // namespace platform
