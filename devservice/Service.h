#pragma once

#include "devservice/Accounts.h"
#include "devservice/Log.h"
#include "devservice/Options.h"
#include "devservice/Router.h"
#include "devservice/Store.h"
#include "devservice/Tickets.h"

#include <atomic>
#include <functional>
#include <httplib.h>
#include <mutex>

namespace pandrel::devservice {

// The stand-in for the hosted service: its state and its HTTP server with every route.
class Service {
public:
    explicit Service(Options options, Log log = Log());

    // Binds the address of the options; returns the port, which port 0 leaves to the system.
    // Throws std::runtime_error when the address cannot be bound.
    int bind();
    void run(); // serves until stop(), from any thread; at once when stop() came first
    void stop();

    Store& store() { return store_; }
    Accounts& accounts() { return accounts_; }
    Tickets& tickets() { return tickets_; }
    const Options& options() const { return options_; }
    const Log& log() const { return log_; }
    // The account of the request's bearer token; 401 without a live one.
    std::string authorize(const Call& call) const { return accounts_.authorize(call.bearer()); }

    // Called on each request's thread before its route runs and again before its reply is written,
    // so that a test can hold a request (as a stopped service would) or its reply (a reply that
    // comes late), or change the reply (as a broken service would). Set before run().
    struct Hooks {
        std::function<void(const httplib::Request&)> beforeRoute;
        std::function<void(const httplib::Request&, httplib::Response&)> beforeReply;
    };
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

private:
    Options options_;
    Log log_;
    Store store_;
    Accounts accounts_;
    Tickets tickets_;
    httplib::Server server_;
    Router router_;
    Hooks hooks_;
    std::mutex runMutex_;
    bool running_ = false, stopped_ = false;
    std::atomic<bool> finished_ = false;
};

} // namespace pandrel::devservice
