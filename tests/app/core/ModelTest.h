#pragma once

#include "app/core/AppModel.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/log/Log.h"
#include "tests/support/FakeDomainManager.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <QFuture>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pandrel::test {

// Runs the event loop until `done()` holds; false when it did not within the time limit.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

inline void await(const QFuture<void>& future) {
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); })) << "the operation did not finish";
}

inline tovik::StoredSession storedSession(const std::string& token,
                                          const std::string& email = "ada@example.com") {
    return {token, email, "free", platform::Date{800000000}};
}

// The model in a fresh home, its server a recording loopback server (answering 404 unless a test
// scripts it), its file-provider service the fake, and the log lines it writes.
class ModelTest : public FreshHome {
protected:
    static constexpr std::chrono::milliseconds never{std::chrono::hours(1)};

    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(server.url());
        platform::Log::setSink([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
    }
    void TearDown() override {
        model.reset();
        platform::Log::setSink(nullptr);
    }

    AppModel& start(std::chrono::milliseconds pollInterval = never) {
        model = std::make_unique<AppModel>(pollInterval);
        return *model;
    }

    // One pass of the poll loop now, waited for until the loop sleeps again.
    void pollOnce() {
        auto* timer = model->findChild<QTimer*>(QStringLiteral("pollTimer"));
        ASSERT_NE(timer, nullptr);
        auto interval = timer->interval();
        timer->start(0);
        ASSERT_TRUE(waitUntil([&] { return timer->isActive() && timer->interval() == interval; }));
    }

    std::vector<std::string> logged() const {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    // The requests of the server whose path is `path` (relative to its root).
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == "/" + path)
                out.push_back(r);
        return out;
    }

    RecordingServer server;
    InstalledDomainManager domains;
    std::unique_ptr<AppModel> model; // last: it goes before the server and the fake it uses

private:
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

} // namespace pandrel::test
