#pragma once

#include "platform/url/URL.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace pandrel::test {

// One request as the server saw it: the target exactly as sent (still percent-encoded).
struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;   // target without the query, still encoded
    std::string query;  // without "?", still encoded; empty when there was none
    bool hasQuery = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header, compared without case; nullopt when absent.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    Reply(int s = 200, std::string b = {}, std::vector<std::pair<std::string, std::string>> h = {},
          std::string type = "application/json")
        : status(s), body(std::move(b)), headers(std::move(h)), contentType(std::move(type)) {}

    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "application/json";
    // Sends only this many bytes of the body (announcing all of it), then holds the reply open
    // until the server stops: a transfer that stalls half way.
    std::optional<std::size_t> stallAfter;
    // Sends the body in pieces without announcing its length (chunked), as a stream whose end the
    // client cannot know before it comes.
    bool chunked = false;
};

// A loopback HTTP server that records every request and answers what the test scripted: queued
// replies in order, then the handler, else 404.
class RecordingServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    RecordingServer();
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    platform::URL url() const; // http://127.0.0.1:PORT/
    int port() const { return port_; }

    void reply(Reply r);
    void reply(int status, std::string body = {}) {
        reply(Reply{status, std::move(body), {}, "application/json"});
    }
    void handle(Handler handler);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest last() const;

private:
    Reply answer(const RecordedRequest& request);

    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Reply> queued_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
};

} // namespace pandrel::test
