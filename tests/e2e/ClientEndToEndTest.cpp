/*
 * Drives the client API through one whole session against a service run locally on a loopback
 * port: sign in, create a folder, upload a file, read the change feed, download the file and log
 * out. The service is a fixture member, so it starts before each test and stops when the fixture
 * is destroyed. The upload and download files live under the test home's root.
 */
#include "kit/client/TovikAPI.h"
#include "kit/model/ChangePage.h"
#include "kit/model/Folder.h"
#include "kit/model/Profile.h"
#include "kit/model/VaultItem.h"
#include "tests/e2e/LocalService.h"
#include "tests/support/TestHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tovik {
namespace {

using pandrel::test::LocalService;
using pandrel::test::TestHome;

// Reads a whole file as raw bytes; a file that cannot be opened yields an empty string, because
// the stream iterator ends at once.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ClientEndToEnd : public pandrel::test::FreshHome {
protected:
    LocalService service;
};

TEST_F(ClientEndToEnd, SignsInListsUploadsFollowsTheFeedAndDownloads) {
    TovikAPI api(service.url(), service.signIn("ada@example.com"));
    EXPECT_EQ(api.profile().email, "ada@example.com");

    // The cursor is taken before any change, so the page read after the upload should hold exactly
    // the folder and then the file.
    auto start = api.changes(std::string(), 500);
    auto docs = api.createFolder("Docs", std::nullopt);
    auto folders = api.folders(std::nullopt);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "Docs");

    auto local = TestHome::root() / "data" / "report.pdf";
    // 3,145,745 bytes: 17 more than a whole number of mebibytes.
    std::string bytes(3 * 1024 * 1024 + 17, 'x');
    std::ofstream(local, std::ios::binary) << bytes;
    std::vector<std::int64_t> offsets;
    auto id =
        api.uploadToVault(local, "report.pdf", docs.id, false, [&](std::int64_t o) { offsets.push_back(o); });
    // The last progress offset reported must equal the full size.
    EXPECT_EQ(offsets.back(), static_cast<std::int64_t>(bytes.size()));

    auto item = api.item(id);
    EXPECT_EQ(item.name, "report.pdf");
    EXPECT_EQ(item.parentId, docs.id);
    // The bytes are all 'x', so the expected type can come only from the name.
    EXPECT_EQ(item.mimeType, "application/pdf");

    auto page = api.changes(start.cursor, 500);
    std::vector<std::string> changed;
    for (const auto& i : page.items)
        changed.push_back(i.id);
    EXPECT_EQ(changed, (std::vector<std::string>{docs.id, id}));
    EXPECT_FALSE(page.hasMore);

    auto link = api.downloadLink(id);
    // The link is fetched through the shared HTTP session rather than the API, and the body is
    // saved under the cache directory.
    auto download =
        platform::HTTPSession::shared().download(platform::HTTPRequest(link), TestHome::root() / "cache");
    EXPECT_EQ(download.response.statusCode, 200);
    EXPECT_EQ(contents(download.file), bytes);

    api.logout();
    // After logout, a call that needs the session throws APIError.
    EXPECT_THROW(api.profile(), APIError);
}

} // namespace
} // namespace tovik
