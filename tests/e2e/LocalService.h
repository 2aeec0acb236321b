#pragma once

#include "devservice/Service.h"
#include "kit/client/TovikAPI.h"

#include <memory>
#include <mutex>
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

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<devservice::Service> service_;
    std::thread thread_;
    platform::URL url_;
};

} // namespace pandrel::test
