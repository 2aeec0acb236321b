/*
 * Tests the development service over real HTTP. Each test runs a Service in this process on a
 * loopback port, with a thread calling run() and its log lines collected under a mutex. Sign-in
 * reads the one-time code, and the second factor, back from that log, and the returned bearer
 * token goes on every later call. Helpers follow the upload path in order: open a vault upload,
 * create its TUS upload with base64 metadata, PATCH the bytes, then complete it. Restart tests
 * stop and start the service over a data folder, and one serves that folder from a forked child
 * that is killed mid-run, to check what survives on disk.
 */
#include "devservice/Service.h"
#include "tests/support/TestHome.h"

#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pandrel::test {
namespace {

using devservice::Options;
using devservice::Service;
using nlohmann::json;

// Standard base64 with '=' padding. Each step packs three bytes into 24 bits, zero-filling past
// the end, and emits four six-bit characters; a real character is written only while i + j <=
// size. For "hello", the second group holds 'l', 'o' and a zero, so j = 0, 1 and 2 pass (3, 4 and
// 5 <= 5) and j = 3 gives '=', making eight characters in all.
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (i + j < bytes.size() ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            text += i + j <= bytes.size() ? alphabet[group >> (18 - 6 * j) & 63] : '=';
    }
    return text;
}

// One service on a free loopback port, in this process, talked to with a plain HTTP client.
class DevServiceTest : public FreshHome {
protected:
    void SetUp() override {
        FreshHome::SetUp();
        options_.twoFactor = {"two@example.com"};
        start();
    }

    void TearDown() override { stop(); }

    void start() {
        // The service logs from its own thread, so each line is appended under mutex_, the same
        // lock that logged() takes to read.
        service_ = std::make_unique<Service>(options_, devservice::Log([this](const std::string& line) {
                                                 std::lock_guard lock(mutex_);
                                                 log_.push_back(line);
                                             }));
        // bind() comes first, so the client is built with the port that it chose.
        port_ = service_->bind();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // stop() must make run() return, since stop() then joins this thread.
        thread_ = std::thread([this] { service_->run(); });
    }

    // Starts the service over with its state kept in a data folder.
    void keepData() {
        stop();
        // Every start() after this, including later restarts in the same test, uses this folder
        // under the test's home.
        options_.data = TestHome::root() / "data" / "service";
        start();
    }

    void stop() {
        // Stopping comes before the join, since the join waits for run() to return.
        service_->stop();
        thread_.join();
        // TearDown calls this too, so a test that stops the service must start it again before it
        // ends.
        service_.reset();
    }

    // The last value the log gave after prefix, such as the code after "code for a@b.c: ".
    std::string logged(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        // Lines are matched after "devservice: ", which is 12 characters, hence the skip of
        // prefix.size() + 12. Searching from the newest line gives the latest code when an address
        // asked more than once, and no match gives "".
        for (auto line = log_.rbegin(); line != log_.rend(); ++line)
            if (line->rfind("devservice: " + prefix, 0) == 0)
                return line->substr(prefix.size() + 12);
        return "";
    }

    httplib::Headers auth() const { return {{"Authorization", "Bearer " + token_}}; }

    // Status and body of a JSON request carrying the token.
    std::pair<int, json> call(const std::string& method, const std::string& path,
                              const std::string& body = "") {
        httplib::Request request;
        request.method = method;
        request.path = path;
        request.headers = auth();
        request.body = body;
        // Only a request with a body is marked as JSON.
        if (!body.empty())
            request.set_header("Content-Type", "application/json");
        auto result = client_->send(request);
        EXPECT_TRUE(result) << method << " " << path;
        if (!result)
            return {0, nullptr};
        // parse is called without exceptions, so a body that is not JSON yields a discarded value
        // instead of throwing; a failed send gives status 0 and a null body after the recorded
        // failure.
        return {result->status, json::parse(result->body, nullptr, false)};
    }

    json ok(const std::string& method, const std::string& path, const json& body = nullptr) {
        // A null body is sent as no body at all, so call() adds no Content-Type.
        auto [status, reply] = call(method, path, body.is_null() ? "" : body.dump());
        // Two checks give the 2xx range, each reporting the reply on failure; the reply is
        // returned either way.
        EXPECT_GE(status, 200) << method << " " << path << ": " << reply;
        EXPECT_LT(status, 300) << method << " " << path << ": " << reply;
        return reply;
    }

    void signIn(const std::string& email) {
        ok("POST", "/api/auth/app/start", {{"email", email}});
        // The code comes from the log line that the start call wrote; a reply without a token
        // leaves token_ empty instead of failing here.
        token_ = ok("POST", "/api/auth/app/verify",
                    {{"email", email}, {"code", logged("code for " + email + ": ")}})
                     .value("token", "");
    }

    // A TUS creation for an announced file; returns its location.
    std::string createTus(const std::map<std::string, std::string>& metadata, std::size_t length) {
        std::string encoded;
        // Metadata is comma-separated "key base64(value)" pairs; the std::map gives them in key
        // order, so open() sends upload_token, vault_file_id, then vault_upload_id.
        for (const auto& [key, value] : metadata)
            encoded += (encoded.empty() ? "" : ",") + key + " " + base64(value);
        const httplib::Headers headers = {{"Tus-Resumable", "1.0.0"},
                                          {"Upload-Length", std::to_string(length)},
                                          {"Upload-Metadata", encoded}};
        // The creation POST carries no body; the length to come travels in Upload-Length.
        auto created = client_->Post("/tus", headers, "", "");
        EXPECT_EQ(created->status, 201);
        return created->get_header_value("Location");
    }

    // The status of a PATCH of bytes at offset, and the offset the service then holds.
    std::pair<int, std::string> patch(const std::string& location, std::size_t offset,
                                      const std::string& bytes) {
        const httplib::Headers headers = {{"Tus-Resumable", "1.0.0"},
                                          {"Upload-Offset", std::to_string(offset)}};
        auto patched = client_->Patch(location, headers, bytes, "application/offset+octet-stream");
        // The offset is read from the reply's Upload-Offset header, empty when there is none.
        return {patched->status, patched->get_header_value("Upload-Offset")};
    }

    std::string heldOffset(const std::string& location) {
        // A HEAD asks only for the offset the service holds.
        return client_->Head(location, {{"Tus-Resumable", "1.0.0"}})->get_header_value("Upload-Offset");
    }

    struct Opened {
        std::string uploadId, fileId, location;
    };

    // A vault upload of one file opened, and its TUS upload created.
    Opened open(const std::string& name, std::size_t size) {
        const json opened =
            ok("POST", "/api/vault/upload",
               {{"files",
                 {{{"name", name}, {"size", size}, {"type", "text/plain"}, {"on_conflict", "version"}}}}});
        // The ids come from the reply, and the TUS upload is created against them with the
        // returned upload token.
        const std::string uploadId = opened["vault_upload_id"], fileId = opened["files"][0]["file_id"];
        EXPECT_EQ(opened["tus_endpoint"], "tus");
        return {uploadId, fileId,
                createTus({{"upload_token", opened["upload_token"]},
                           {"vault_file_id", fileId},
                           {"vault_upload_id", uploadId}},
                          size)};
    }

    // A vault upload of bytes through TUS; returns the vault file id.
    std::string upload(const std::string& name, const std::string& bytes) {
        const Opened opened = open(name, bytes.size());
        // A PATCH at offset 1 on a fresh upload must be refused with 409 before the real PATCH at
        // 0; after that, the held offset equals the byte count, 5 for "hello".
        EXPECT_EQ(patch(opened.location, 1, bytes).first, 409);
        EXPECT_EQ(patch(opened.location, 0, bytes), std::pair(204, std::to_string(bytes.size())));
        EXPECT_EQ(heldOffset(opened.location), std::to_string(bytes.size()));
        // Completing the vault upload is the last step, once every byte is held.
        ok("POST", "/api/vault/upload/" + opened.uploadId + "/complete");
        return opened.fileId;
    }

    // A completed transfer of one file.
    void sendTransfer(const std::string& name, const std::string& bytes) {
        const json created =
            ok("POST", "/api/transfers",
               {{"files", {{{"name", name}, {"size", bytes.size()}, {"type", "text/plain"}}}}});
        const std::string id = created["transfer_id"];
        const std::string location = createTus({{"upload_token", created["upload_token"]},
                                                {"transfer_id", id},
                                                {"file_id", created["files"][0]["file_id"]}},
                                               bytes.size());
        // A transfer's TUS upload is created and patched the same way, with transfer ids in place
        // of vault ids.
        EXPECT_EQ(patch(location, 0, bytes).first, 204);
        ok("POST", "/api/transfers/" + id + "/complete");
    }

    // The status line's code of a request written as it is onto a new connection; 0 when no answer
    // comes within ten seconds.
    int rawStatus(const std::string& request) const {
        // A raw socket sends the request exactly as written, with no Content-Length or body added
        // by a client library.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A recv waits at most ten seconds, so a service that waits for a body that never comes
        // yields 0 instead of hanging the test.
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string reply;
        // MSG_NOSIGNAL keeps a connection that the service has already closed from raising SIGPIPE
        // in the test process; a failed connect or short send skips the read and gives 0.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
            char buffer[256];
            // Reading stops at the first CRLF, the end of the status line, or when recv returns 0
            // or fails.
            for (ssize_t got;
                 reply.find("\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        // "HTTP/1.1 " is 9 characters, so atoi reads the code that follows; any other reply, an
        // empty one included, gives 0.
        return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
    }

    Options options_;
    // Set by start(), and in the killed-service test by the child's port read from the pipe.
    int port_ = 0;
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
    // Guards log_, written from the service thread and read by logged().
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::string token_;
};

TEST_F(DevServiceTest, SignsInWithTheLoggedCodeAndSignsOut) {
    ok("POST", "/api/auth/app/start", {{"email", "a@example.com"}});
    // A wrong code is refused with 400, even after a start call has sent a real one.
    EXPECT_EQ(call("POST", "/api/auth/app/verify", R"({"email":"a@example.com","code":"x"})").first, 400);
    signIn("a@example.com");
    ASSERT_FALSE(token_.empty());
    EXPECT_EQ(ok("GET", "/api/user/me")["email"], "a@example.com");
    // Logging out ends the token, so the same bearer token then gets a 401 with a string error.
    ok("POST", "/api/auth/logout");

    auto [status, reply] = call("GET", "/api/user/me");
    EXPECT_EQ(status, 401);
    EXPECT_TRUE(reply["error"].is_string());
}

TEST_F(DevServiceTest, AsksForTheSecondFactorWhenTheAccountHasOne) {
    ok("POST", "/api/auth/app/start", {{"email", "two@example.com"}});
    const json sent = {{"email", "two@example.com"}, {"code", logged("code for two@example.com: ")}};
    // With the code alone, this address gets only a request for the second factor, and no token.
    EXPECT_EQ(ok("POST", "/api/auth/app/verify", sent), json({{"needs_2fa", true}}));

    json withTotp = sent;
    withTotp["totp"] = "000000x";
    // A malformed second factor is a 400, not another needs_2fa reply.
    EXPECT_EQ(call("POST", "/api/auth/app/verify", withTotp.dump()).first, 400);
    withTotp["totp"] = logged("second factor for two@example.com: ");
    const json result = ok("POST", "/api/auth/app/verify", withTotp);
    EXPECT_EQ(result["user"]["email"], "two@example.com");
    EXPECT_TRUE(result["token"].is_string());
}

TEST_F(DevServiceTest, CreatesAndListsFoldersByParent) {
    signIn("a@example.com");
    const std::string top = ok("POST", "/api/vault/folders", {{"name", "Top"}})["id"];
    const std::string child = ok("POST", "/api/vault/folders", {{"name", "Child"}, {"parent_id", top}})["id"];
    // A second top-level folder with an existing name conflicts with 409.
    EXPECT_EQ(call("POST", "/api/vault/folders", R"({"name":"Top"})").first, 409);

    const json roots = ok("GET", "/api/vault/folders");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]["id"], top);
    EXPECT_TRUE(roots[0]["parent_id"].is_null());
    const json children = ok("GET", "/api/vault/folders?parent_id=" + top);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]["id"], child);
    // Without parent_id only top-level folders come back; "all" returns both levels.
    EXPECT_EQ(ok("GET", "/api/vault/folders?parent_id=all").size(), 2u);
}

TEST_F(DevServiceTest, RefusesBadRequestsWithAJsonError) {
    signIn("a@example.com");
    const std::string folder = ok("POST", "/api/vault/folders", {{"name", "F"}})["id"];
    // Each case names a request and the status expected, and every refusal must still carry a JSON
    // error field. The cases include a folder moved into itself (400) and an encoded "../" in an
    // item id, which finds nothing (404).
    const struct {
        std::string method, path, body;
        int status;
    } cases[] = {
        {"POST", "/api/vault/folders", "{not json", 400},
        {"POST", "/api/vault/folders", "[1,2]", 400},
        {"POST", "/api/vault/folders", R"({"name":42})", 400},
        {"POST", "/api/vault/folders", R"({"name":"../etc"})", 400},
        {"POST", "/api/vault/folders", R"({"name":"x","parent_id":"nope"})", 404},
        {"POST", "/api/vault/folders/" + folder + "/move", R"({"parent_id":")" + folder + R"("})", 400},
        {"PUT", "/api/vault/folders/nope", R"({"name":"x"})", 404},
        {"GET", "/api/vault/items/..%2F..%2Fetc", "", 404},
        {"GET", "/api/vault/changes?limit=abc", "", 400},
        {"POST", "/api/vault/upload",
         R"({"files":[{"name":"a","size":-1,"type":"t","on_conflict":"version"}]})", 400},
        {"POST", "/api/vault/upload", R"({"files":[{"name":"a","size":1,"type":"t","on_conflict":"x"}]})",
         400},
        {"POST", "/api/transfers", R"({"files":"all"})", 400},
        {"DELETE", "/api/transfers/nope", "", 404},
    };
    for (const auto& c : cases) {
        auto [status, reply] = call(c.method, c.path, c.body);
        EXPECT_EQ(status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_TRUE(reply.contains("error")) << c.method << " " << c.path << " " << c.body;
    }
}

TEST_F(DevServiceTest, UploadsThroughTusAndServesTheBytes) {
    signIn("a@example.com");
    const std::string id = upload("note.txt", "hello");
    // The first upload is version 1; uploading the same name again, with on_conflict "version",
    // keeps the file id and moves to version 2 with the new size, 12 for "hello, again".
    EXPECT_EQ(ok("GET", "/api/vault/items/" + id)["content_version"], "1");
    EXPECT_EQ(upload("note.txt", "hello, again"), id);
    const json item = ok("GET", "/api/vault/items/" + id);
    EXPECT_EQ(item["content_version"], "2");
    EXPECT_EQ(item["size"], 12);

    // The download URL is fetched with the plain client and no Authorization header, and it serves
    // the latest bytes.
    const std::string url = ok("POST", "/api/vault/files/" + id + "/download")["download_url"];
    auto download = client_->Get(url);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, "hello, again");
}

TEST_F(DevServiceTest, FollowsChangesAndExpiresCursorsAfterACompaction) {
    signIn("a@example.com");
    const std::string a = ok("POST", "/api/vault/folders", {{"name", "A"}})["id"];
    ok("POST", "/api/vault/folders", {{"name", "B"}});

    // limit=1 splits the two creations over two pages; has_more says that a second page follows.
    const json first = ok("GET", "/api/vault/changes?limit=1");
    EXPECT_EQ(first["items"].size(), 1u);
    EXPECT_TRUE(first["has_more"]);
    // The cursor from the last page marks the point after both folders.
    const json rest = ok("GET", "/api/vault/changes?limit=500&cursor=" + first["cursor"].get<std::string>());
    EXPECT_EQ(rest["items"].size(), 1u);
    EXPECT_FALSE(rest["has_more"]);
    const std::string cursor = rest["cursor"];

    ok("DELETE", "/api/vault/folders/" + a); // to the trash
    ok("DELETE", "/api/vault/folders/" + a); // and for good
    const json changes = ok("GET", "/api/vault/changes?cursor=" + cursor);
    EXPECT_TRUE(changes["items"].empty());
    // A folder removed for good appears only as a deleted entry with its kind and id, not among
    // the items.
    EXPECT_EQ(changes["deleted"], json::parse(R"([{"kind":"folder","id":")" + a + R"("}])"));

    ok("POST", "/debug/compact");
    // Compaction makes cursors from before it expire with 410, while an empty cursor still reads
    // the whole feed, now just folder B.
    EXPECT_EQ(call("GET", "/api/vault/changes?cursor=" + cursor).first, 410);
    EXPECT_EQ(ok("GET", "/api/vault/changes?cursor=")["items"].size(), 1u);
}

TEST_F(DevServiceTest, KeepsItsStateInTheDataFolderAcrossARestart) {
    // The service is restarted over a data folder before any state is made, so everything after
    // this is persisted.
    keepData();
    signIn("a@example.com");
    const std::string docs = ok("POST", "/api/vault/folders", {{"name", "Docs"}})["id"];
    const std::string trashed =
        ok("POST", "/api/vault/folders", {{"name", "Old"}, {"parent_id", docs}})["id"];
    const std::string gone = ok("POST", "/api/vault/folders", {{"name", "Gone"}})["id"];
    const std::string file = upload("note.txt", "hello");
    upload("note.txt", "hello, again");
    ok("POST", "/api/vault/folders/" + docs + "/share");
    sendTransfer("sent.txt", "sent");
    const std::string cursor = ok("GET", "/api/vault/changes")["cursor"];
    ok("DELETE", "/api/vault/folders/" + trashed);
    ok("DELETE", "/api/vault/folders/" + gone);
    ok("DELETE", "/api/vault/folders/" + gone);
    // A 10-byte upload left with only 4 bytes written, to see its held offset survive.
    const Opened halfway = open("half.txt", 10);
    EXPECT_EQ(patch(halfway.location, 0, "0123").first, 204);

    // Each read covers one part of the state: account, usage, all folders, files, a live and a
    // trashed item, a share, the change feed from the cursor and from the start, and transfers.
    const std::vector<std::string> reads = {
        "/api/user/me",
        "/api/usage",
        "/api/vault/folders?parent_id=all",
        "/api/vault/files",
        "/api/vault/items/" + file,
        "/api/vault/items/" + trashed,
        "/api/vault/folders/" + docs + "/share",
        "/api/vault/changes?cursor=" + cursor,
        "/api/vault/changes?cursor=",
        "/api/transfers",
        "/api/transfers/vault-links",
    };
    std::map<std::string, json> before;
    for (const std::string& path : reads)
        before[path] = ok("GET", path);
    // Before the restart, the feed from the cursor lists the folder deleted for good.
    ASSERT_EQ(before["/api/vault/changes?cursor=" + cursor]["deleted"],
              json::parse(R"([{"kind":"folder","id":")" + gone + R"("}])"));
    // A plain stop and start, with options_.data still set, reloads the same folder.
    stop();
    start();

    // Every read must answer exactly as it did before the restart.
    for (const std::string& path : reads)
        EXPECT_EQ(ok("GET", path), before[path]) << path;
    // The folder deleted for good stays gone.
    EXPECT_EQ(call("GET", "/api/vault/items/" + gone).first, 404);
    // The upload left halfway goes on from the bytes it holds.
    EXPECT_EQ(heldOffset(halfway.location), "4");
    // Sending the remaining 6 bytes from offset 4 brings the held offset to 10.
    EXPECT_EQ(patch(halfway.location, 4, "456789"), std::pair(204, std::string("10")));
    ok("POST", "/api/vault/upload/" + halfway.uploadId + "/complete");
    EXPECT_EQ(ok("GET", "/api/vault/items/" + halfway.fileId)["size"], 10);
}

TEST_F(DevServiceTest, AKilledServiceLeavesEveryAnsweredChangeOnDisk) {
    keepData();
    signIn("a@example.com");
    const std::string kept = upload("kept.txt", "kept");
    // The in-process service is stopped, so the child alone serves the data folder.
    stop();

    // The same data folder served by a child process, killed between two changes.
    int ports[2];
    // The pipe carries the child's bound port back to the parent.
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            Service service(options_, devservice::Log([](const std::string&) {}));
            const int port = service.bind();
            // The child writes the port only once it is bound, then serves until it is killed.
            if (::write(ports[1], &port, sizeof port) == sizeof port)
                service.run();
        } catch (...) {
        }
        // _Exit ends the child without running exit handlers, so it never returns into the test
        // framework, which belongs to the parent.
        std::_Exit(0);
    }
    ::close(ports[1]);
    // The parent closed its own write end first, so if the child exits before writing, read
    // returns 0 instead of blocking.
    const bool listening = ::read(ports[0], &port_, sizeof port_) == static_cast<ssize_t>(sizeof port_);
    ::close(ports[0]);
    // A child that failed to start is reaped before the assertion ends the test.
    if (!listening)
        ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(listening) << "the child service did not start";
    // From here, client_ talks to the child's port.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    constexpr int answered = 20;
    // Each POST is answered before the next is sent, so all 20 creations were acknowledged before
    // the kill.
    for (int i = 0; i < answered; ++i)
        ok("POST", "/api/vault/folders", {{"name", "F" + std::to_string(i)}});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // start() serves the same data folder in process again, with a new port and client, and gives
    // TearDown a service to stop.
    start();
    // A multiset compares counts too, so a change written twice fails the check just as a lost one
    // does.
    std::multiset<std::string> listed, answeredNames = {"kept.txt"};
    for (int i = 0; i < answered; ++i)
        answeredNames.insert("F" + std::to_string(i));
    // The feed from the start lists every item, so its names must be exactly kept.txt and the 20
    // answered folders.
    const json feed = ok("GET", "/api/vault/changes");
    for (const json& item : feed["items"])
        listed.insert(item["name"].get<std::string>());
    EXPECT_EQ(listed, answeredNames);
    // The file uploaded before the child ran keeps its 4 bytes.
    EXPECT_EQ(ok("GET", "/api/vault/items/" + kept)["size"], 4);
}

TEST_F(DevServiceTest, AnswersARequestWithoutLengthOrBodyAtOnce) {
    signIn("a@example.com");
    // An empty upload makes a PATCH with no body a complete, valid write.
    const Opened opened = open("empty.txt", 0);
    // Each request goes out with no Content-Length and no body, so the service must answer from
    // the headers alone; Connection: close ends each exchange. A service that waited for a body
    // would make rawStatus return 0.
    const struct {
        std::string method, path, headers;
        int status;
    } cases[] = {
        {"PATCH", opened.location,
         "Tus-Resumable: 1.0.0\r\nContent-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\n",
         204},
        {"POST", "/api/vault/upload/" + opened.uploadId + "/complete", "", 200},
        {"POST", "/api/vault/folders", "", 400}, // an empty body is no JSON object
        {"PUT", "/api/vault/folders/nope", "", 400},
        {"DELETE", "/api/vault/files/nope", "", 404},
        {"PUT", "/sink/empty", "", 201},
        {"POST", "/nowhere", "", 404},
        {"PATCH", "/nowhere", "", 404},
        {"POST", "/api/auth/logout", "", 204},
    };
    // Each case's own header lines go after the Authorization line with the signed-in token, and
    // before the blank line that ends the request.
    for (const auto& c : cases)
        EXPECT_EQ(rawStatus(c.method + " " + c.path +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                            "Authorization: Bearer " + token_ + "\r\n" + c.headers + "\r\n"),
                  c.status)
            << c.method << " " << c.path;
}

} // namespace
} // namespace pandrel::test
