/*
 * A cpp-httplib server on loopback runs on its own thread and sends every request through one
 * handler, for six methods and any path. That handler turns the request into a RecordedRequest and
 * lets answer record it and choose the reply under the mutex. It then writes the reply whole,
 * chunked or stalled. The destructor sets stopping_ before stop, so that a stalled reply releases
 * its thread, and then joins the listening thread.
 */
#include "tests/support/RecordingServer.h"

#include <algorithm>
#include <httplib.h>
#include <stdexcept>
#include <strings.h>

namespace pandrel::test {

// Returns the first match in recorded order. The sizes are compared first because strncasecmp over
// k.size() bytes alone would accept a longer name that starts with k.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0)
            return v;
    return std::nullopt;
}

RecordingServer::RecordingServer() : server_(std::make_unique<httplib::Server>()) {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        // Splits at the first '?': "/a?b=1?c" gives path "/a" and query "b=1?c". A bare trailing
        // "?" sets hasQuery with an empty query.
        auto q = req.target.find('?');
        r.path = req.target.substr(0, q);
        r.hasQuery = q != std::string::npos;
        r.query = r.hasQuery ? req.target.substr(q + 1) : std::string();
        // httplib adds these connection fields to the headers; dropping them keeps only what the
        // client sent.
        for (const auto& [k, v] : req.headers)
            if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
                r.headers.emplace_back(k, v);
        r.body = req.body;
        Reply reply = answer(r);
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            res.set_header(k, v);
        // stallAfter takes precedence over chunked when both are set. An empty body with neither
        // option sends no content.
        if (reply.stallAfter) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            res.set_content_provider(body->size(), reply.contentType,
                                     [this, body, sent = *reply.stallAfter](std::size_t offset, std::size_t,
                                                                            httplib::DataSink& sink) {
                                         // The full size is announced, but bytes are written only
                                         // up to sent. For example, a 100-byte body with
                                         // stallAfter 40 sends bytes 0 to 39; the next call then
                                         // waits for stopping_ and returns false, which ends the
                                         // connection.
                                         if (offset < sent)
                                             return sink.write(body->data() + offset, sent - offset);
                                         // Polling every 10 ms holds one server worker thread;
                                         // only the destructor's store to stopping_ frees it.
                                         while (!stopping_)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return false;
                                     });
        } else if (reply.chunked) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            res.set_chunked_content_provider(
                reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                    // Writes at most 64 KiB per call and calls sink.done() once the offset reaches
                    // the end, so an empty body ends at once.
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body->data() + offset,
                                      std::min<std::size_t>(body->size() - offset, 64 << 10));
                });
        } else if (!reply.body.empty()) {
            res.set_content(reply.body, reply.contentType);
        }
    };
    server_->set_keep_alive_max_count(1); // close after each reply, so stop() never waits on idle sockets
    const char* any = ".*";
    server_->Get(any, serve);
    server_->Post(any, serve);
    server_->Put(any, serve);
    server_->Patch(any, serve);
    server_->Delete(any, serve);
    server_->Options(any, serve);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Throwing before the thread starts leaves nothing to join, since the destructor does not run
    // when the constructor throws.
    if (port_ <= 0)
        throw std::runtime_error("the recording server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until listening has begun, so a request sent right after construction finds the server
    // accepting.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RecordingServer::~RecordingServer() {
    // stopping_ is set first so that any stalled provider returns and stop can finish; join then
    // waits for listen_after_bind to return.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

platform::URL RecordingServer::url() const {
    return *platform::URL::parse("http://127.0.0.1:" + std::to_string(port_) + "/");
}

void RecordingServer::reply(Reply r) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(r));
}

void RecordingServer::handle(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> RecordingServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

RecordedRequest RecordingServer::last() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty())
        throw std::logic_error("no request was received");
    return requests_.back();
}

// Each request is recorded before its reply is chosen, whether a queued reply, the handler or the
// 404 answers it. A queued reply is used once and takes precedence over the handler.
Reply RecordingServer::answer(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!queued_.empty()) {
            Reply r = std::move(queued_.front());
            queued_.pop_front();
            return r;
        }
        // The handler is copied and then run outside the lock, so it may call reply, handle or
        // requests without deadlock, and a slow handler does not hold up the recording of other
        // requests.
        handler = handler_;
    }
    if (handler)
        return handler(request);
    return Reply{404, R"({"error":"not scripted"})", {}, "application/json"};
}

} // namespace pandrel::test
