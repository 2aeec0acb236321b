#include "platform/http/HTTPSession.h"

#include "platform/task/Task.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

using pandrel::test::RecordingServer;
using pandrel::test::Reply;
using HTTPSessionTest = pandrel::test::FreshHome;

HTTPRequest get(const URL& url, std::string path) {
    HTTPRequest r{url.appendingPath(path)};
    r.setValue("Bearer secret", "Authorization");
    return r;
}

TEST_F(HTTPSessionTest, SendsOnlyTheRequestsOwnHeaders) {
    RecordingServer server;
    server.reply(Reply{204, "", {{"Upload-Offset", "12"}}, ""});
    HTTPRequest r{server.url().appendingPath("files/1")};
    r.method = "PATCH";
    r.setValue("1.0.0", "Tus-Resumable");
    r.body = "abc";
    auto result = HTTPSession::shared().data(r);
    EXPECT_EQ(result.response.statusCode, 204);
    EXPECT_EQ(result.response.value("upload-offset"), "12");
    auto seen = server.last();
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(seen.body, "abc");
    EXPECT_EQ(seen.header("Tus-Resumable"), "1.0.0");
    for (const char* absent : {"Accept", "Content-Type", "Authorization", "Expect", "User-Agent"})
        EXPECT_EQ(seen.header(absent), std::nullopt) << absent;
}

TEST_F(HTTPSessionTest, AuthorizationNeverFollowsARedirectToAnotherHost) {
    RecordingServer origin, other;
    auto otherHost = "http://localhost:" + std::to_string(other.port()) + "/landing";
    origin.reply(Reply{302, "", {{"Location", "/moved"}}, ""});
    origin.reply(Reply{302, "", {{"Location", otherHost}}, ""});
    other.reply(200, "{}");

    auto result = HTTPSession::shared().data(get(origin.url(), "start"));
    EXPECT_EQ(result.response.statusCode, 200);
    ASSERT_EQ(origin.requests().size(), 2u);
    EXPECT_EQ(origin.requests()[1].header("Authorization"), "Bearer secret"); // same host keeps it
    EXPECT_EQ(other.last().header("Authorization"), std::nullopt);
}

TEST_F(HTTPSessionTest, IdleTimeoutFailsAStalledTransfer) {
    RecordingServer server;
    server.handle([](const auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return Reply{200, "late"};
    });
    auto r = get(server.url(), "slow");
    r.timeoutInterval = 1;
    try {
        HTTPSession::shared().data(r);
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_STREQ(e.what(), "The request timed out.");
    }
}

TEST_F(HTTPSessionTest, CancellingTheTaskAbortsTheTransfer) {
    RecordingServer server;
    server.handle([](const auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return Reply{200, "late"};
    });
    std::string outcome;
    auto task = Task::spawn([&] {
        try {
            HTTPSession::shared().data(get(server.url(), "slow"));
            outcome = "finished";
        } catch (const TransportError& e) {
            outcome = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
}

TEST_F(HTTPSessionTest, UploadsAFileRangeAndDownloadsToAPrivateFile) {
    RecordingServer server;
    auto file = pandrel::test::TestHome::root() / "data" / "source.bin";
    std::ofstream(file) << "0123456789";
    server.reply(204);
    HTTPRequest patch{server.url().appendingPath("u")};
    patch.method = "PATCH";
    HTTPSession::shared().upload(patch, FileRange{file, 3, 4});
    EXPECT_EQ(server.last().body, "3456");
    try { // a range past the end of the file must not go out short
        HTTPSession::shared().upload(patch, FileRange{file, 8, 4});
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_STREQ(e.what(), "The file could not be read.");
    }

    server.reply(200, "contents");
    auto dir = pandrel::test::TestHome::root() / "cache";
    auto result = HTTPSession::shared().download(get(server.url(), "f"), dir);
    std::ifstream in(result.file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "contents");
    EXPECT_EQ(std::filesystem::status(result.file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto unreachable = get(*URL::parse("http://127.0.0.1:1/"), "f");
    EXPECT_THROW(HTTPSession::shared().download(unreachable, dir), TransportError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // the failed one is gone
}

} // namespace
} // namespace platform
