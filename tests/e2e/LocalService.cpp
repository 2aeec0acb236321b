#include "tests/e2e/LocalService.h"

#include "kit/model/LoginResult.h"

#include <stdexcept>

namespace pandrel::test {

LocalService::LocalService(devservice::Options options)
    : service_(std::make_unique<devservice::Service>(std::move(options),
                                                     devservice::Log([this](const std::string& line) {
                                                         std::lock_guard lock(mutex_);
                                                         log_.push_back(line);
                                                     }))),
      url_(*platform::URL::parse("http://127.0.0.1:" + std::to_string(service_->bind()) + "/")) {
    thread_ = std::thread([this] { service_->run(); });
}

LocalService::~LocalService() {
    service_->stop();
    thread_.join();
}

std::string LocalService::logged(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    for (auto line = log_.rbegin(); line != log_.rend(); ++line)
        if (line->rfind("devservice: " + prefix, 0) == 0)
            return line->substr(prefix.size() + 12);
    throw std::runtime_error("the service logged no " + prefix);
}

std::string LocalService::signIn(const std::string& email) {
    tovik::TovikAPI api(url_, std::nullopt);
    api.startLogin(email);
    auto result = api.verifyLogin(email, logged("code for " + email + ": "), std::nullopt);
    if (!result.token)
        throw std::runtime_error("the service gave no token");
    return *result.token;
}

} // namespace pandrel::test
