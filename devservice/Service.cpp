#include "devservice/Service.h"

#include "devservice/Routes.h"
#include "devservice/Seed.h"

#include <stdexcept>
#include <thread>

namespace pandrel::devservice {

Service::Service(Options options, Log log)
    : options_(std::move(options)), log_(std::move(log)), store_(options_.data),
      accounts_(store_, options_, log_), router_(server_, log_) {
    // The client's idle limit is 60 seconds; a slow uploader may pause that long between chunks.
    server_.set_read_timeout(60);
    server_.set_keep_alive_timeout(1); // an idle connection is let go soon, so that stop() never waits long
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        if (hooks_.beforeRoute)
            hooks_.beforeRoute(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (hooks_.beforeReply)
            hooks_.beforeReply(request, response);
    });
    // A reply's headers and body go out in two writes; without this the body would wait for the
    // client's delayed acknowledgement of the headers, some 40 ms for every reply with a body.
    server_.set_tcp_nodelay(true);
    Routes::account(router_, *this);
    Routes::transfers(router_, *this);
    Routes::vault(router_, *this);
    Routes::changes(router_, *this);
    Routes::vaultUpload(router_, *this);
    Routes::tus(router_, *this);
    Routes::files(router_, *this);
    Routes::debug(router_, *this);
    router_.refuseTheRest();
    if (options_.seed)
        Seed::plant(store_, log_);
}

int Service::bind() {
    const int port = options_.port == 0
                         ? server_.bind_to_any_port(options_.host)
                         : (server_.bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    return port;
}

void Service::run() {
    {
        std::lock_guard lock(runMutex_);
        if (stopped_)
            return;
        running_ = true;
    }
    server_.listen_after_bind();
    finished_ = true;
}

void Service::stop() {
    {
        std::lock_guard lock(runMutex_);
        stopped_ = true;
        if (!running_)
            return;
    }
    // The server ignores a stop that comes before it has started listening.
    while (!server_.is_running() && !finished_)
        std::this_thread::yield();
    server_.stop();
}

} // namespace pandrel::devservice
