/*
 * Runs the development service inside the test process on a background thread, and lets tests read
 * its log and steer its requests. Log lines are gathered under one mutex, so that sign-in codes
 * can be read back. Every request passes two hooks, one before its route and one before its reply.
 * These record the request, may block it until release(), and may rewrite the next matching reply.
 * The hold settings, counters, request list and pending rewrite are shared between server threads
 * and the test thread under a second mutex. One condition variable signals both a newly caught
 * request and the end of a hold.
 */
#include "tests/e2e/LocalService.h"

#include "kit/model/LoginResult.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace pandrel::test {
namespace {

// Whether the request on this thread was held before its route: its reply then says the route ran.
thread_local bool heldBeforeRoute = false;

} // namespace

// Members are built in declaration order, so service_ exists before url_ asks it to bind; the
// bound port then forms url_. run() starts only after the hooks are set, so no request misses
// them.
LocalService::LocalService(devservice::Options options)
    : service_(std::make_unique<devservice::Service>(std::move(options),
                                                     devservice::Log([this](const std::string& line) {
                                                         std::lock_guard lock(mutex_);
                                                         log_.push_back(line);
                                                     }))),
      url_(*platform::URL::parse("http://127.0.0.1:" + std::to_string(service_->bind()) + "/")) {
    service_->setHooks({[this](const httplib::Request& r) { beforeRoute(r); },
                        [this](const httplib::Request& r, httplib::Response& s) { beforeReply(r, s); }});
    thread_ = std::thread([this] { service_->run(); });
}

LocalService::~LocalService() {
    {
        std::lock_guard lock(holdMutex_);
        holding_ = false; // a test that failed while holding: the server's threads must end
        holdChanged_.notify_all();
    }
    // The service is stopped before its thread is joined, since that thread is inside run().
    service_->stop();
    thread_.join();
}

// Searches from the newest line back for a line that starts with "devservice: " (12 characters)
// followed by the prefix, and returns what follows both. For prefix "code for x: " and line
// "devservice: code for x: 123456", it returns "123456".
std::string LocalService::logged(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    for (auto line = log_.rbegin(); line != log_.rend(); ++line)
        if (line->rfind("devservice: " + prefix, 0) == 0)
            return line->substr(prefix.size() + 12);
    throw std::runtime_error("the service logged no " + prefix);
}

// The two-step login: startLogin makes the service log a code, and that code is read back from the
// log and passed to verifyLogin.
std::string LocalService::signIn(const std::string& email) {
    tovik::TovikAPI api(url_, std::nullopt);
    api.startLogin(email);
    auto result = api.verifyLogin(email, logged("code for " + email + ": "), std::nullopt);
    if (!result.token)
        throw std::runtime_error("the service gave no token");
    return *result.token;
}

// Replaces any earlier hold and resets both counters, so held() and release() count only the
// requests caught by this hold.
void LocalService::hold(Hold where, const std::string& method, const std::string& pathPattern) {
    std::lock_guard lock(holdMutex_);
    holding_ = true;
    where_ = where;
    method_ = method;
    path_ = std::regex(pathPattern);
    held_ = done_ = 0;
}

// Callers hold holdMutex_; regex_match needs the whole path to match the pattern, not just a part
// of it.
bool LocalService::holds(Hold where, const httplib::Request& request) const {
    return holding_ && where_ == where && request.method == method_ && std::regex_match(request.path, path_);
}

// Counts the request as caught and wakes waiters, then sleeps with holdMutex_ unlocked until
// release() or the destructor clears holding_.
void LocalService::waitForRelease(std::unique_lock<std::mutex>& lock) {
    ++held_;
    holdChanged_.notify_all();
    holdChanged_.wait(lock, [&] { return !holding_; });
}

// Every request is recorded before the hold is checked. A request held here sets heldBeforeRoute
// on its own server thread, so that beforeReply on that same thread counts it as done once the
// route has run.
void LocalService::beforeRoute(const httplib::Request& request) {
    std::unique_lock lock(holdMutex_);
    requests_.push_back(request.method + " " + request.path);
    if (!holds(Hold::request, request))
        return;
    waitForRelease(lock);
    heldBeforeRoute = true;
}

// Only one rewrite can be pending; a later call replaces one that has not yet been used.
void LocalService::rewriteNextReply(const std::string& method, const std::string& pathPattern,
                                    Rewrite rewrite) {
    std::lock_guard lock(holdMutex_);
    rewriteMethod_ = method;
    rewritePath_ = std::regex(pathPattern);
    rewrite_ = std::move(rewrite);
}

// The rewrite is taken out before it runs, so it applies to a single reply; it edits the body and
// changes the service state inside store().change. A reply adds to done_ only if it was held here
// or before its route; any other reply returns without touching the counters.
void LocalService::beforeReply(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(holdMutex_);
    if (rewrite_ && request.method == rewriteMethod_ && std::regex_match(request.path, rewritePath_)) {
        auto rewrite = std::exchange(rewrite_, nullptr);
        service_->store().change([&](devservice::State& state) { rewrite(state, response.body); });
    }
    if (holds(Hold::reply, request))
        waitForRelease(lock);
    else if (!std::exchange(heldBeforeRoute, false))
        return;
    ++done_;
    holdChanged_.notify_all();
}

// Returns a copy taken under the lock, so the test can read it while requests keep arriving.
std::vector<std::string> LocalService::requests() {
    std::lock_guard lock(holdMutex_);
    return requests_;
}

int LocalService::held() {
    std::lock_guard lock(holdMutex_);
    return held_;
}

// Wakes every held request, then waits up to 30 seconds until each caught request has reached its
// reply. A request held before its route counts only once that route has finished.
void LocalService::release() {
    std::unique_lock lock(holdMutex_);
    holding_ = false;
    holdChanged_.notify_all();
    if (!holdChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return done_ >= held_; }))
        throw std::runtime_error("a held request did not run its route");
}

} // namespace pandrel::test
