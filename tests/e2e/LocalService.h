#pragma once

#include "devservice/Service.h"
#include "kit/client/TovikAPI.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace pandrel::test {

// The stand-in service on a free loopback port of this process, for tests that run the kit end to
// end. It reads the sign-in codes from the service's log, as a developer would.
class LocalService {
public:
    explicit LocalService(devservice::Options options = {});
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    platform::URL url() const { return url_; }
    // Signs `email` in through the client's own calls and returns the session's token.
    std::string signIn(const std::string& email);
    // The text after `prefix` in the service's latest log line that starts with it, such as the
    // sign-in code after "code for a@b.c: "; throws when there is none.
    std::string logged(const std::string& prefix) const;

    // Holds the requests of a route until release(): before the route runs, as a stopped service
    // would (the change is made once released), or after it, before the reply is written (the
    // change is made, its reply comes late). Requests that come after release() pass.
    enum class Hold { request, reply };
    void hold(Hold where, const std::string& method, const std::string& pathPattern);
    // How many requests the hold has caught so far.
    int held();
    // Lets the held requests go on and waits until each has run its route.
    void release();
    // Every request so far, as its method and path ("GET /api/vault/files"), in order of arrival.
    std::vector<std::string> requests();

    // Changes the body of the next reply of a route once the route has run, and the service's state
    // to match, as a broken or hostile service would answer and go on.
    using Rewrite = std::function<void(devservice::State& state, std::string& body)>;
    void rewriteNextReply(const std::string& method, const std::string& pathPattern, Rewrite rewrite);

private:
    void beforeRoute(const httplib::Request& request);
    void beforeReply(const httplib::Request& request, httplib::Response& response);
    bool holds(Hold where, const httplib::Request& request) const;
    void waitForRelease(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<devservice::Service> service_;
    std::thread thread_;
    platform::URL url_;

    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool holding_ = false;
    Hold where_ = Hold::request;
    std::string method_;
    std::regex path_;
    int held_ = 0;
    int done_ = 0; // held requests whose route has run
    std::vector<std::string> requests_;

    std::string rewriteMethod_;
    std::regex rewritePath_;
    Rewrite rewrite_;
};

} // namespace pandrel::test
