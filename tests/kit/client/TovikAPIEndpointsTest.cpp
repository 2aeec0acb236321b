/*
 * Checks each TovikAPI call against a RecordingServer: the method, target, body and headers it
 * sends, and how it turns replies into values or APIErrors. Most tests are tables run in a loop
 * under SCOPED_TRACE. Each row queues a canned reply with server.reply before the call, then reads
 * server.last() or server.requests() after it. The id with a slash, dots and a question mark
 * checks that identifiers are percent-encoded into a single path segment. The share-link cases
 * each build their own RecordingServer, so request counts start from zero, and they change
 * AppConfig's server around the client's construction.
 */
#include "kit/client/TovikAPI.h"
#include "kit/model/AppConfig.h"
#include "kit/model/ChangePage.h"
#include "kit/model/CompletedTransfer.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/FileDetails.h"
#include "kit/model/LoginResult.h"
#include "kit/model/Profile.h"
#include "kit/model/TransferFiles.h"
#include "kit/model/TransferList.h"
#include "kit/model/Usage.h"
#include "kit/model/VaultFile.h"
#include "kit/model/VaultItem.h"
#include "tests/kit/client/ClientTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovik {
namespace {

using pandrel::test::apiErrorOf;
using pandrel::test::RecordingServer;
using pandrel::test::Reply;

class TovikAPIEndpoints : public pandrel::test::ClientTest {};

// seg is id with '/' written as %2F and '?' as %3F, while the dots stay as they are. A target
// containing seg shows the server got one segment, not a parent step and a query.
const std::string id = "a/../b?x"; // must reach the server as one segment
const std::string seg = "a%2F..%2Fb%3Fx";

// An empty parent leaves the parent_id member out entirely, which makes a top-level folder. For
// example, folderJSON("a", "p") gives
// {"id":"a","name":"n","created_at":"2024-05-01T12:30:45Z","parent_id":"p"}.
std::string folderJSON(const std::string& id, const std::string& parent) {
    std::string p = parent.empty() ? "" : R"(,"parent_id":")" + parent + "\"";
    return R"({"id":")" + id + R"(","name":"n","created_at":"2024-05-01T12:30:45Z")" + p + "}";
}

// Bodies and targets are compared as exact strings, so member order, omitted members and query
// order all count. Several rows pin the optional cases: an empty totp is left out just like
// nullopt, an empty cursor is still sent as "cursor=", and a move to the top sends "{}".
TEST_F(TovikAPIEndpoints, SendTheirMethodPathQueryAndBody) {
    const std::string none;
    const std::string folder = folderJSON("f", "");
    const std::string created = R"({"tus_endpoint":"api/tus","upload_token":"u","files":[]})";
    struct Case {
        std::string name;
        std::function<void(const TovikAPI&)> call;
        std::string reply; // empty: 204
        std::string method;
        std::string target;
        std::string body; // empty: no body
    };
    using A = const TovikAPI&;
    std::vector<Case> cases = {
        {"startLogin", [](A a) { a.startLogin("a@b.c"); }, none, "POST", "/api/auth/app/start",
         R"({"email":"a@b.c"})"},
        {"verifyLogin", [](A a) { a.verifyLogin("a@b.c", "1", std::nullopt); }, "{}", "POST",
         "/api/auth/app/verify", R"({"code":"1","email":"a@b.c"})"},
        {"verifyLogin, empty totp", [](A a) { a.verifyLogin("a@b.c", "1", ""); }, "{}", "POST",
         "/api/auth/app/verify", R"({"code":"1","email":"a@b.c"})"},
        {"verifyLogin, totp", [](A a) { a.verifyLogin("a@b.c", "1", "2"); }, "{}", "POST",
         "/api/auth/app/verify", R"({"code":"1","email":"a@b.c","totp":"2"})"},
        {"logout", [](A a) { a.logout(); }, none, "POST", "/api/auth/logout", none},
        {"profile", [](A a) { a.profile(); }, R"({"email":"a@b.c","tier":"free"})", "GET", "/api/user/me",
         none},
        {"usage", [](A a) { a.usage(); },
         R"({"total_bytes":1,"transfer_count":2,"vault_bytes":3,"vault_file_count":4})", "GET", "/api/usage",
         none},
        {"transfers", [](A a) { a.transfers(5, 0); }, R"({"transfers":[],"total":0})", "GET",
         "/api/transfers?limit=5&offset=0", none},
        {"vaultLinks", [](A a) { a.vaultLinks(20); }, R"({"transfers":[],"total":0})", "GET",
         "/api/transfers/vault-links?limit=20", none},
        {"transferFiles", [](A a) { a.transferFiles(id); }, R"({"files":[]})", "GET",
         "/api/transfers/mine/" + seg + "/files", none},
        {"createTransfer",
         [](A a) {
             // The empty title is kept as "title":"" while the nullopt message is dropped. Here an
             // empty string counts as a value, unlike verifyLogin's empty totp.
             a.createTransfer({{"a.txt", 3, "text/plain"}}, "", std::nullopt, "pw");
         },
         created, "POST", "/api/transfers",
         R"({"files":[{"name":"a.txt","size":3,"type":"text/plain"}],"title":"","password":"pw"})"},
        {"createTransfer, nothing optional",
         [](A a) { a.createTransfer({}, std::nullopt, std::nullopt, std::nullopt); }, created, "POST",
         "/api/transfers", R"({"files":[]})"},
        {"createTransfer, message", [](A a) { a.createTransfer({}, "t", "m", std::nullopt); }, created,
         "POST", "/api/transfers", R"({"files":[],"title":"t","message":"m"})"},
        {"completeTransfer", [](A a) { a.completeTransfer(id); }, R"({"status":"ok"})", "POST",
         "/api/transfers/" + seg + "/complete", none},
        {"emailTransfer", [](A a) { a.emailTransfer(id, {}, std::nullopt); }, none, "POST",
         "/api/transfers/" + seg + "/send-email", R"({"recipients":[]})"},
        {"emailTransfer, message",
         [](A a) {
             // Recipients reach the body in the order given.
             a.emailTransfer(id, {"x@y.z", "w@y.z"}, "hi");
         },
         none, "POST", "/api/transfers/" + seg + "/send-email",
         R"({"recipients":["x@y.z","w@y.z"],"message":"hi"})"},
        {"deleteTransfer", [](A a) { a.deleteTransfer(id); }, none, "DELETE", "/api/transfers/" + seg, none},
        {"folders", [](A a) { a.folders(std::nullopt); }, "[]", "GET", "/api/vault/folders", none},
        {"folders of a parent", [](A a) { a.folders(id); }, "[]", "GET",
         "/api/vault/folders?parent_id=" + seg, none},
        {"allFolders", [](A a) { a.allFolders(); }, "[]", "GET", "/api/vault/folders?parent_id=all", none},
        {"folderTree", [](A a) { a.folderTree(); }, "[]", "GET", "/api/vault/folders?parent_id=all", none},
        {"files", [](A a) { a.files(std::nullopt); }, "[]", "GET", "/api/vault/files", none},
        {"files of a folder", [](A a) { a.files("d1"); }, "[]", "GET", "/api/vault/files?folder_id=d1", none},
        {"item", [](A a) { a.item(id); }, R"({"kind":"file","id":"x","name":"n","metadata_version":"1"})",
         "GET", "/api/vault/items/" + seg, none},
        {"changes", [](A a) { a.changes(std::nullopt, 500); },
         R"({"items":[],"deleted":[],"cursor":"c","has_more":false})", "GET", "/api/vault/changes?limit=500",
         none},
        {"changes, empty cursor", [](A a) { a.changes("", 500); },
         R"({"items":[],"deleted":[],"cursor":"c","has_more":false})", "GET",
         "/api/vault/changes?cursor=&limit=500", none},
        {"downloadLink", [](A a) { a.downloadLink(id); }, R"({"download_url":"/d"})", "POST",
         "/api/vault/files/" + seg + "/download", none},
        {"mediaInfo", [](A a) { a.mediaInfo(id); }, "{}", "POST", "/api/vault/files/" + seg + "/download",
         none},
        {"createFolder", [](A a) { a.createFolder("N", std::nullopt); }, folder, "POST", "/api/vault/folders",
         R"({"name":"N"})"},
        {"createFolder in a parent", [](A a) { a.createFolder("N", "p"); }, folder, "POST",
         "/api/vault/folders", R"({"name":"N","parent_id":"p"})"},
        {"renameFolder", [](A a) { a.renameFolder(id, "N"); }, none, "PUT", "/api/vault/folders/" + seg,
         R"({"name":"N"})"},
        {"moveFolder to the top", [](A a) { a.moveFolder(id, std::nullopt); }, none, "POST",
         "/api/vault/folders/" + seg + "/move", "{}"},
        {"moveFolder", [](A a) { a.moveFolder(id, "p"); }, none, "POST",
         "/api/vault/folders/" + seg + "/move", R"({"parent_id":"p"})"},
        {"deleteFolder", [](A a) { a.deleteFolder(id); }, none, "DELETE", "/api/vault/folders/" + seg, none},
        {"renameFile", [](A a) { a.renameFile(id, "N"); }, none, "POST",
         "/api/vault/files/" + seg + "/rename", R"({"name":"N"})"},
        {"moveFile to the top", [](A a) { a.moveFile(id, std::nullopt); }, none, "POST",
         "/api/vault/files/" + seg + "/move", "{}"},
        {"moveFile", [](A a) { a.moveFile(id, "d"); }, none, "POST", "/api/vault/files/" + seg + "/move",
         R"({"folder_id":"d"})"},
        {"deleteFile", [](A a) { a.deleteFile(id); }, none, "DELETE", "/api/vault/files/" + seg, none},
    };
    // Each row queues its reply before the call, so server.last() is the request that call made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.reply.empty() ? Reply{204} : Reply{200, c.reply});
        EXPECT_NO_THROW(c.call(api));
        auto r = server.last();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.body, c.body);
        // Content-Type is expected only when there is a body; logout, for example, is a POST with
        // none. Authorization carries the token on every request.
        EXPECT_EQ(r.header("Content-Type"),
                  c.body.empty() ? std::nullopt : std::optional("application/json"));
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    }
}

TEST_F(TovikAPIEndpoints, LogoutNeverFails) {
    for (auto reply : {Reply{401, R"({"error":"x"})"}, Reply{500}, Reply{200, "not json"}}) {
        server.reply(reply);
        EXPECT_NO_THROW(TovikAPI(server.url(), std::nullopt).logout());
    }
    EXPECT_NO_THROW(TovikAPI(*platform::URL::parse("http://127.0.0.1:1/"), std::nullopt).logout());
}

// transferFiles returns the reply's files array, and mediaInfo returns nullopt when media_info is
// null. A 410 from changes becomes APIError::cursorExpired rather than a plain server error.
TEST_F(TovikAPIEndpoints, ReturnWhatTheirCallersNeed) {
    server.reply(200, R"({"files":[{"name":"a","size":1,"download_url":"/d"}]})");
    auto files = api.transferFiles("abc");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "a");

    server.reply(200, R"({"media_info":{"width":640}})");
    EXPECT_EQ(api.mediaInfo("f")->width, 640);
    server.reply(200, R"({"media_info":null})");
    EXPECT_EQ(api.mediaInfo("f"), std::nullopt);

    server.reply(410, R"({"error":"gone"})");
    EXPECT_EQ(apiErrorOf([&] { api.changes("old", 500); }), APIError::cursorExpired());
}

// The same reply is filtered on the client. nullopt keeps folders with no parent_id ("top"), "p"
// keeps its children ("a"), and allFolders keeps all three. The reply is queued again before each
// call, one reply per request.
TEST_F(TovikAPIEndpoints, FoldersKeepOnlyTheAskedParentsChildren) {
    const std::string reply =
        "[" + folderJSON("top", "") + "," + folderJSON("a", "p") + "," + folderJSON("b", "q") + "]";
    auto ids = [](const std::vector<Folder>& fs) {
        std::vector<std::string> out;
        for (const auto& f : fs)
            out.push_back(f.id);
        return out;
    };
    server.reply(200, reply);
    EXPECT_EQ(ids(api.folders(std::nullopt)), std::vector<std::string>{"top"});
    server.reply(200, reply);
    EXPECT_EQ(ids(api.folders("p")), std::vector<std::string>{"a"});
    server.reply(200, reply);
    EXPECT_EQ(ids(api.allFolders()), (std::vector<std::string>{"top", "a", "b"}));
}

// Two folders share the id "x": listing.folders keeps all three entries, but the tree takes its
// parent from the first "x", which is "p".
TEST_F(TovikAPIEndpoints, FolderTreeTakesTheFirstOfTwinIds) {
    server.reply(200,
                 "[" + folderJSON("p", "") + "," + folderJSON("x", "p") + "," + folderJSON("x", "") + "]");
    auto listing = api.folderTree();
    EXPECT_EQ(listing.folders.size(), 3u);
    EXPECT_EQ(listing.tree.parent().at("x"), "p");
}

// server2's base ends in "base/". "/files/1?sig=a" resolves to the server's root, "files/1"
// resolves under base/, and an absolute URL is kept as it is. A malformed URL, an empty string or
// only whitespace each give APIError::transport("Bad download link").
TEST_F(TovikAPIEndpoints, DownloadLinksResolveAgainstTheServer) {
    auto server2 = TovikAPI(server.url().appendingPath("base/"), "tok");
    struct Case {
        std::string downloadUrl;
        std::optional<std::string> link; // nullopt: "Bad download link"
    };
    std::vector<Case> cases = {
        {"/files/1?sig=a", server.url().absoluteString() + "files/1?sig=a"},
        {"files/1", server.url().absoluteString() + "base/files/1"},
        {"https://cdn.example/f/1", "https://cdn.example/f/1"},
        {"http://[::1", std::nullopt},
        {"", std::nullopt}, // not the server's own page
        {" \t", std::nullopt},
    };
    for (const auto& c : cases) {
        server.reply(200, nlohmann::json{{"download_url", c.downloadUrl}}.dump());
        if (c.link)
            EXPECT_EQ(server2.downloadLink("f").absoluteString(), *c.link) << c.downloadUrl;
        else
            EXPECT_EQ(apiErrorOf([&] { server2.downloadLink("f"); }),
                      APIError::transport("Bad download link"));
    }
}

// The link comes from a GET of the folder's share. Only "exists":true together with a slug long
// enough uses the GET's slug; otherwise a POST with "{}" creates one. The POST's own "exists" is
// ignored, as the "exists unknown" row shows. The slug's last six characters form the final
// segment: "abcdefghij" becomes abcd/efghij and "klmnopq" becomes k/lmnopq. The six-character
// "abcdef" gives "No link" with no POST, and so does a POST reply without a slug.
TEST_F(TovikAPIEndpoints, FolderShareLinkAsksOnlyWhenItMust) {
    const auto configured = *platform::URL::parse("https://share.example/app");
    struct Case {
        std::string name;
        std::string get;
        std::optional<std::string> post; // the POST's reply, when one is expected
        std::optional<std::string> link; // nullopt: "No link"
    };
    std::vector<Case> cases = {
        {"existing link", R"({"exists":true,"link_slug":"abcdefghij"})", std::nullopt,
         "https://share.example/app/transfer/abcd/efghij"},
        {"not existing", R"({"exists":false,"link_slug":"abcdefghij"})", R"({"link_slug":"klmnopq"})",
         "https://share.example/app/transfer/k/lmnopq"},
        {"exists unknown", R"({"link_slug":"abcdefghij"})", R"({"exists":false,"link_slug":"klmnopq"})",
         "https://share.example/app/transfer/k/lmnopq"},
        {"no slug", R"({"exists":true})", R"({"link_slug":"klmnopq"})",
         "https://share.example/app/transfer/k/lmnopq"},
        {"short existing slug", R"({"exists":true,"link_slug":"abcdef"})", std::nullopt, std::nullopt},
        {"no slug after creating", "{}", "{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer s;
        s.reply(200, c.get);
        if (c.post)
            s.reply(200, *c.post);
        AppConfig::setServer(*platform::URL::parse("https://old.example/"));
        TovikAPI client(s.url(), "tok");
        AppConfig::setServer(configured); // read when the link is made, not when the client was
        if (c.link)
            EXPECT_EQ(client.folderShareLink(id).absoluteString(), *c.link);
        else
            EXPECT_EQ(apiErrorOf([&] { client.folderShareLink(id); }), APIError::server(500, "No link"));

        // Every row makes exactly one GET. A POST follows only when the row gives a POST reply,
        // and it goes to the same target with the body "{}".
        auto requests = s.requests();
        ASSERT_EQ(requests.size(), c.post ? 2u : 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/api/vault/folders/" + seg + "/share");
        if (c.post) {
            EXPECT_EQ(requests[1].method, "POST");
            EXPECT_EQ(requests[1].target, requests[0].target);
            EXPECT_EQ(requests[1].body, "{}");
        }
    }
}

// A failed GET gives the server's status and error message unchanged and sends no POST.
TEST_F(TovikAPIEndpoints, FolderShareLinkStopsAtAFailedGet) {
    server.reply(404, R"({"error":"No such folder"})");
    EXPECT_EQ(apiErrorOf([&] { api.folderShareLink("f"); }), APIError::server(404, "No such folder"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// A null "exists" reads like an absent one, and unknown members such as "other" are ignored. A
// string for exists, or an array in place of an object, throws DecodingError.
TEST(TovikAPIShare, ReadsOptionalMembers) {
    auto share = TovikAPI::decoder().decode<TovikAPI::Share>("{}");
    EXPECT_EQ(share, (TovikAPI::Share{std::nullopt, std::nullopt}));
    share = TovikAPI::decoder().decode<TovikAPI::Share>(R"({"exists":null,"link_slug":"s","other":1})");
    EXPECT_EQ(share, (TovikAPI::Share{std::nullopt, "s"}));
    EXPECT_THROW(TovikAPI::decoder().decode<TovikAPI::Share>(R"({"exists":"yes"})"), platform::DecodingError);
    EXPECT_THROW(TovikAPI::decoder().decode<TovikAPI::Share>("[]"), platform::DecodingError);
}

} // namespace
} // namespace tovik
