#pragma once

#include "kit/model/AppConfig.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pandrel::test {

// The configured server is a recording server that answers by request target (path and query as
// sent), 404 for any target it was not given.
class VaultServerTest : public FreshHome {
protected:
    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(server.url());
        server.handle([this](const RecordedRequest& r) {
            std::lock_guard lock(mutex_);
            auto it = routes_.find(r.target);
            return it == routes_.end() ? Reply{404, R"({"error":"not found"})"} : it->second;
        });
    }

    void route(const std::string& target, const nlohmann::json& body) {
        route(target, Reply{200, body.dump()});
    }
    void route(const std::string& target, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_.insert_or_assign(target, std::move(reply));
    }

    // Every request's target, in the order received.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.target);
        return out;
    }

    // A change-feed or lookup record: its name is its id, its metadata version "1".
    static nlohmann::json item(const std::string& id, const std::string& kind = "folder",
                               const std::optional<std::string>& parent = std::nullopt,
                               bool trashed = false) {
        nlohmann::json j = {
            {"kind", kind}, {"id", id}, {"name", id}, {"metadata_version", "1"}, {"trashed", trashed}};
        if (parent)
            j["parent_id"] = *parent;
        return j;
    }

    RecordingServer server;

private:
    std::mutex mutex_;
    std::map<std::string, Reply> routes_;
};

} // namespace pandrel::test
