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
    service_->setGate([this](const httplib::Request& request, bool answered) {
        std::vector<std::shared_ptr<HeldRequests>> matching;
        {
            std::lock_guard lock(mutex_);
            for (const auto& h : holds_)
                if (h.answered == answered &&
                    std::regex_match(request.method + " " + request.path, h.pattern))
                    matching.push_back(h.requests);
        }
        for (const auto& requests : matching)
            requests->hold();
    });
    thread_ = std::thread([this] { service_->run(); });
}

LocalService::~LocalService() {
    {
        std::lock_guard lock(mutex_);
        for (const auto& h : holds_)
            h.requests->release();
    }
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

std::shared_ptr<HeldRequests> LocalService::hold(const std::string& pattern, bool answered) {
    auto requests = std::make_shared<HeldRequests>();
    std::lock_guard lock(mutex_);
    holds_.push_back({std::regex(pattern), answered, requests});
    return requests;
}

void HeldRequests::hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
}

bool HeldRequests::waitHeld(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_ > 0; });
}

int HeldRequests::held() {
    std::lock_guard lock(mutex_);
    return held_;
}

void HeldRequests::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

} // namespace pandrel::test
