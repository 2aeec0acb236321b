#pragma once

#include "devservice/Service.h"
#include "kit/client/TovikAPI.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace pandrel::test {

// Requests of the service held by a test, until it releases them.
class HeldRequests {
public:
    // Waits until a request is held; false when none came within the limit.
    bool waitHeld(std::chrono::seconds limit = std::chrono::seconds(30));
    int held();
    // Lets the held requests go, and every later one that matches.
    void release();

private:
    friend class LocalService;
    void hold();

    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
};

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
    // Holds the requests whose "METHOD /path" matches `pattern` (a regular expression, whole):
    // before the service carries them out, or with `answered` after, before their answer goes.
    std::shared_ptr<HeldRequests> hold(const std::string& pattern, bool answered);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    struct Hold {
        std::regex pattern;
        bool answered;
        std::shared_ptr<HeldRequests> requests;
    };
    std::vector<Hold> holds_;
    std::unique_ptr<devservice::Service> service_;
    std::thread thread_;
    platform::URL url_;
};

} // namespace pandrel::test
