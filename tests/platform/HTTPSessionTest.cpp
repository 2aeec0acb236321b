/*
 * Exercises HTTPSession::shared() against local RecordingServer instances. It covers the headers
 * sent, how redirects are followed, reply limits counted in decoded bytes, the free-space floor of
 * downloads, local file failures raised as system errors, timeouts, cancellation, and uploads of a
 * file range. Each test runs in a fresh home from the FreshHome fixture. close is replaced for the
 * whole test program so that one test can make the close of a downloaded file fail.
 */
#include "platform/http/HTTPSession.h"

#include "platform/core/FreeSpace.h"
#include "platform/task/Task.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// close(2) as this test program sees it: with a folder armed, the close of a descriptor of a file in
// it fails the way Linux fails it (the descriptor is released, the call reports EIO), and every
// later close of that number is counted.
namespace {
std::string failingFolder; // set before failClosesIn, never changed while it is set
// A test arms this, and the first close that fails disarms it, so each arming fails one close
// only.
std::atomic<bool> failClosesIn{false};
// The descriptor number whose close failed; any later close of that number is counted in
// closesAfterFailure.
std::atomic<int> failedDescriptor{-1};
std::atomic<int> closesAfterFailure{0};
} // namespace

// Replaces close for every caller in the program; the real close is looked up once through
// RTLD_NEXT.
extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    // The count comes first, so a close of the failed number is seen even after the folder has
    // been disarmed.
    if (fd >= 0 && fd == failedDescriptor.load())
        ++closesAfterFailure;
    if (!failClosesIn.load() || fd < 0)
        return real(fd);
    char target[4096] = {};
    auto link = "/proc/self/fd/" + std::to_string(fd);
    // The descriptor's path comes from its /proc link. readlink does not end the string with a
    // terminator, so n bounds it.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // exchange lets exactly one close claim the armed failure, even when several threads close
    // files in the folder at once.
    if (n <= 0 || !std::string_view(target, static_cast<size_t>(n)).starts_with(failingFolder) ||
        !failClosesIn.exchange(false))
        return real(fd);
    // The descriptor is really closed before EIO is reported, just as Linux releases it when close
    // fails.
    real(fd);
    failedDescriptor = fd;
    errno = EIO;
    return -1;
}

namespace platform {
namespace {

using pandrel::test::RecordingServer;
using pandrel::test::Reply;
using HTTPSessionTest = pandrel::test::FreshHome;

// Every request built here carries an Authorization header, so the redirect tests can see where
// that header goes.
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
    // Headers that a client library might add on its own must not appear; only the headers set on
    // the request go out.
    for (const char* absent : {"Accept", "Content-Type", "Authorization", "Expect", "User-Agent"})
        EXPECT_EQ(seen.header(absent), std::nullopt) << absent;
}

TEST_F(HTTPSessionTest, AuthorizationNeverFollowsARedirectToAnotherHost) {
    RecordingServer origin, other;
    // The other server listens on its own port, which makes it a different origin from the first.
    auto otherHost = "http://localhost:" + std::to_string(other.port()) + "/landing";
    // The origin answers twice: first a relative redirect to itself, then an absolute redirect to
    // the other server.
    origin.reply(Reply{302, "", {{"Location", "/moved"}}, ""});
    origin.reply(Reply{302, "", {{"Location", otherHost}}, ""});
    other.reply(200, "{}");

    auto result = HTTPSession::shared().data(get(origin.url(), "start"));
    EXPECT_EQ(result.response.statusCode, 200);
    ASSERT_EQ(origin.requests().size(), 2u);
    EXPECT_EQ(origin.requests()[1].header("Authorization"), "Bearer secret"); // same host keeps it
    EXPECT_EQ(other.last().header("Authorization"), std::nullopt);
}

// A request that stays within its origin follows redirects there, and answers with the redirect
// to anywhere else, having sent nothing there: not its headers, not its body.
TEST_F(HTTPSessionTest, ARequestThatStaysWithinItsOriginFollowsNoRedirectOutOfIt) {
    RecordingServer other;
    const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/landing";
    struct Case {
        std::string name;
        std::string method;
        std::vector<std::string> locations; // of the redirects, in turn; then a 200
        long status;                        // of the answer
        std::vector<std::string> paths;     // requested on the origin
    };
    // A redirect out of the origin ends the request with the 307 itself, whose Location stays in
    // the response, even after redirects that stayed within the origin.
    std::vector<Case> cases = {
        {"within the origin", "PATCH", {"/moved"}, 200, {"/start", "/moved"}},
        {"to another host", "PATCH", {elsewhere}, 307, {"/start"}},
        {"to another port", "POST", {"http://127.0.0.1:1/x"}, 307, {"/start"}},
        {"to another host after one within", "PATCH", {"/moved", elsewhere}, 307, {"/start", "/moved"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer origin;
        for (const auto& location : c.locations)
            origin.reply(Reply{307, "moved", {{"Location", location}}, "text/plain"});
        origin.reply(200, "{}");
        HTTPRequest r{origin.url().appendingPath("start"), c.method};
        r.staysWithinOrigin = true;
        r.setValue("secret", "Upload-Metadata");
        r.body = "contents";
        auto result = HTTPSession::shared().data(r);
        EXPECT_EQ(result.response.statusCode, c.status);
        if (c.status == 307) {
            EXPECT_EQ(result.response.value("Location"), c.locations.back());
        }
        std::vector<std::string> paths;
        for (const auto& seen : origin.requests()) {
            paths.push_back(seen.path);
            // Each request that was followed sent the body again, because a 307 keeps both the
            // method and the body.
            EXPECT_EQ(seen.body, "contents");
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_TRUE(other.requests().empty());
    }
}

TEST_F(HTTPSessionTest, RedirectsTurnAPostIntoAGetWhereThePlatformDoes) {
    struct Case {
        int status;
        const char* method; // of the request that follows
        const char* body;
    };
    // 301, 302 and 303 turn a POST into a GET with no body, while 307 and 308 send the POST again
    // with its body.
    for (const auto& c : std::vector<Case>{{301, "GET", ""},
                                           {302, "GET", ""},
                                           {303, "GET", ""},
                                           {307, "POST", "x=1"},
                                           {308, "POST", "x=1"}}) {
        SCOPED_TRACE(c.status);
        RecordingServer server;
        server.reply(Reply{c.status, "", {{"Location", "/landing"}}, ""});
        server.reply(200, "{}");
        HTTPRequest r{server.url().appendingPath("start"), "POST"};
        r.body = "x=1";
        EXPECT_EQ(HTTPSession::shared().data(r).response.statusCode, 200);
        auto landed = server.last();
        EXPECT_EQ(landed.path, "/landing");
        EXPECT_EQ(landed.method, c.method);
        EXPECT_EQ(landed.body, c.body);
    }
}

TEST_F(HTTPSessionTest, RepliesPastTheirLimitFailCountingDecodedBytes) {
    RecordingServer server;
    const std::string spaces(200'000, ' '); // a few hundred bytes compressed
    server.handle([&](const auto&) { return Reply{200, spaces, {}, "application/json"}; });
    HTTPRequest r{server.url().appendingPath("big")};
    // The limit applies to the decoded length: exactly 200,000 passes and 199,999 fails, even
    // though far fewer bytes crossed the wire.
    r.maximumReplySize = spaces.size();
    auto whole = HTTPSession::shared().data(r);
    EXPECT_EQ(whole.data, spaces);
    EXPECT_TRUE(whole.response.value("Content-Encoding")); // it came compressed

    r.maximumReplySize = spaces.size() - 1;
    try {
        HTTPSession::shared().data(r);
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_STREQ(e.what(), "resource exceeds maximum size");
    }
    auto dir = pandrel::test::TestHome::root() / "cache";
    std::filesystem::create_directories(dir);
    // A download past the limit fails the same way and leaves no partial file in the folder.
    EXPECT_THROW(HTTPSession::shared().download(r, dir), TransportError);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A download keeps a floor of free space on its disk: a reply that would leave less fails with
// ENOSPC before a byte is written, whether its length was announced or it came as a stream.
TEST_F(HTTPSessionTest, ADownloadStopsAboveItsFloorOfFreeSpace) {
    RecordingServer server;
    const std::string body(1 << 20, 'x');
    auto dir = pandrel::test::TestHome::root() / "cache";
    std::filesystem::create_directories(dir);
    // Floors above the free space are made by adding 1 GiB to what is available now, so they fail
    // however full the disk is.
    const auto available = FreeSpace::available(dir);
    ASSERT_TRUE(available);
    struct Case {
        std::string name;
        Reply reply;
        std::uint64_t floor;
        bool fits;
    };
    Reply streamed{200, body, {}, "application/octet-stream"};
    streamed.chunked = true;
    // The last case succeeds even with a floor above the free space, because an empty reply has
    // nothing to write.
    const std::vector<Case> cases = {
        {"announced, room above the floor", Reply{200, body, {}, "application/octet-stream"}, 0, true},
        {"announced, above the free space", Reply{200, body, {}, "application/octet-stream"},
         *available + (1ull << 30), false},
        {"streamed, room above the floor", streamed, 0, true},
        {"streamed, above the free space", streamed, *available + (1ull << 30), false},
        {"nothing, above the free space", Reply{200, "", {}, "application/octet-stream"},
         *available + (1ull << 30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.reply);
        auto r = get(server.url(), "f");
        r.freeSpaceFloor = c.floor;
        if (c.fits) {
            auto result = HTTPSession::shared().download(r, dir);
            EXPECT_EQ(std::filesystem::file_size(result.file), c.reply.body.size());
            std::filesystem::remove(result.file);
            continue;
        }
        try {
            HTTPSession::shared().download(r, dir);
            ADD_FAILURE() << "downloaded";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOSPC);
            EXPECT_STREQ(e.what(), "not enough space: No space left on device");
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST_F(HTTPSessionTest, LocalFileFailuresOfADownloadAreFileErrors) {
    RecordingServer server;
    server.handle([](const auto&) {
        return Reply{200, std::string(100'000, 'x'), {}, "application/octet-stream"};
    });
    auto request = get(server.url(), "f");
    auto dir = pandrel::test::TestHome::root() / "cache";
    std::filesystem::create_directories(dir);
    // Returns the errno of a failed download into folder, or 0 if the download succeeded.
    auto errnoOf = [&](const std::filesystem::path& folder) {
        try {
            HTTPSession::shared().download(request, folder);
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
    };

    EXPECT_EQ(errnoOf(dir / "missing"), ENOENT);

    // A disk that fills up, as the file-size limit shows it even to root.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // SIGXFSZ would otherwise kill the process when a write passes the limit; with the signal
    // ignored, the write fails with EFBIG instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 1000 bytes is far below the 100,000-byte reply, so the download's writes must hit the limit.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    int full = errnoOf(dir);
    // The limit and the handler are restored straight after this one download, so later writes
    // proceed normally.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, EFBIG);

    // A close that fails is not repeated: by then the number may belong to another thread's file.
    failingFolder = dir.string();
    failClosesIn = true;
    // The armed close fails with EIO, and that errno reaches the caller as the download's error.
    EXPECT_EQ(errnoOf(dir), EIO);
    // The failure was claimed, and closesAfterFailure staying at 0 shows the download never closed
    // that number again.
    EXPECT_FALSE(failClosesIn.load());
    EXPECT_EQ(closesAfterFailure.load(), 0);
    // Reset, so that later closes which reuse the number are not counted.
    failedDescriptor = -1;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(HTTPSessionTest, IdleTimeoutFailsAStalledTransfer) {
    RecordingServer server;
    server.handle([](const auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return Reply{200, "late"};
    });
    auto r = get(server.url(), "slow");
    // The server stalls for 2.5 seconds, past the one-second idle limit.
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
    // The short sleep lets the request reach the server before the task is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    EXPECT_EQ(outcome, "cancelled");
    // Finishing within 1.3 seconds, sooner than the server's 1.5-second delay, shows that cancel
    // aborted the transfer rather than waiting for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
}

TEST_F(HTTPSessionTest, UploadsAFileRangeAndDownloadsToAPrivateFile) {
    RecordingServer server;
    auto file = pandrel::test::TestHome::root() / "data" / "source.bin";
    std::ofstream(file) << "0123456789";
    server.reply(204);
    HTTPRequest patch{server.url().appendingPath("u")};
    patch.method = "PATCH";
    // FileRange{file, 3, 4} sends 4 bytes from offset 3 of "0123456789", which are "3456".
    HTTPSession::shared().upload(patch, FileRange{file, 3, 4});
    EXPECT_EQ(server.last().body, "3456");
    try { // a range past the end of the file must not go out short
        // Offset 8 with length 4 needs bytes up to 12, but the file holds only 10, so the upload
        // fails with EIO.
        HTTPSession::shared().upload(patch, FileRange{file, 8, 4});
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
    }

    server.reply(200, "contents");
    auto dir = pandrel::test::TestHome::root() / "cache";
    auto result = HTTPSession::shared().download(get(server.url(), "f"), dir);
    std::ifstream in(result.file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "contents");
    // A downloaded file is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(result.file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto unreachable = get(*URL::parse("http://127.0.0.1:1/"), "f");
    EXPECT_THROW(HTTPSession::shared().download(unreachable, dir), TransportError);
    // The one file left is the earlier download; the request to the unreachable host left nothing
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // the failed one is gone
}

} // namespace
} // namespace platform
