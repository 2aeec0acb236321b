#pragma once

#include "platform/http/HTTPSession.h"

#include <curl/curl.h>

namespace platform {

// One request on one easy handle: options, body source, reply sink, headers, perform.
class CurlTransfer {
public:
    CurlTransfer(CURLSH* share, const HTTPRequest& request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    void sendBody(const std::string& body);
    void sendFile(const FileRange& range);
    void receiveInto(std::string& sink);
    void receiveInto(int fd);

    // Runs the transfer; throws TransportError when it does not complete, std::system_error when
    // the local file it reads or writes fails.
    HTTPResponse perform();

private:
    CURLcode run();
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWriteString(char* data, size_t size, size_t count, void* self);
    static size_t onWriteFile(char* data, size_t size, size_t count, void* self);
    static size_t onRead(char* data, size_t size, size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool leavesOrigin();        // the reply whose headers just ended redirects to another origin
    bool accept(size_t bytes);  // false once the body runs past the request's limit
    bool roomFor(size_t bytes); // false when writing them would go below the request's floor

    CURL* easy_;
    curl_slist* headerList_ = nullptr;
    const HTTPRequest& request_;
    HTTPHeaders received_;
    std::string* stringSink_ = nullptr;
    int fileSink_ = -1;
    int source_ = -1;
    FileRange range_;
    curl_off_t sent_ = 0;
    std::uint64_t bodySize_ = 0; // reply body bytes so far, after content decoding
    bool tooLarge_ = false;
    std::uint64_t unchecked_ = 0; // bytes the file may still take before the disk is looked at again
    bool belowFloor_ = false;
    bool leftOrigin_ = false; // a redirect to another origin was not followed
    int fileError_ = 0;       // errno of the local file that failed: the body's source or the reply's sink
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace platform
