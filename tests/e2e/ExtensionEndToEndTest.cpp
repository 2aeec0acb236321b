/*
 * Runs the file-provider extension end to end against a service run locally, calling it as the
 * system would and waiting for each completion. SetUp points the app's server setting at the
 * service and saves a session whose token comes from the service's own sign-in flow, so the
 * extension finds both when called. The test creates a folder and a file inside it, fetches the
 * file's bytes back, renames it, deletes both, and then asks for an item that does not exist.
 */
#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "tests/e2e/LocalService.h"
#include "tests/fileprovider/ExtensionTest.h"

#include <fstream>
#include <gtest/gtest.h>

namespace pandrel::test {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The extension signed in to the stand-in service, as the file-provider service drives it.
class ExtensionEndToEnd : public FreshHome, public ExtensionCalls {
protected:
    // Base classes are built before members, so ExtensionCalls gets a reference to an extension
    // not yet constructed; it only stores that reference, and the tests use it after construction.
    ExtensionEndToEnd() : ExtensionCalls(extension) {}

    LocalService service;
    FileProviderExtension extension{{"vault", "Pandrel"}};

    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(service.url());
        // The session expires in the distant future, so it never counts as expired during the
        // test.
        tovik::SessionStore::save(
            {service.signIn("ada@example.com"), "ada@example.com", "free", platform::Date::distantFuture()});
    }

    Changed rename(const std::string& id, const std::string& name) {
        TemplateItem t;
        t.id = id;
        t.name = name;
        // Only the filename field is marked as changed and no contents are sent, so this modify is
        // a pure rename.
        return modify(t, Fields::filename, std::nullopt);
    }
};

TEST_F(ExtensionEndToEnd, CreatesFetchesRenamesAndDeletesThroughTheService) {
    TemplateItem folder;
    folder.name = "Docs";
    folder.type = platform::UTType::folder();
    auto docs = create(folder, std::nullopt);
    ASSERT_FALSE(docs.error);
    EXPECT_EQ(docs.item->parentItemIdentifier(), platform::FileProviderRootContainerItemIdentifier);

    const std::string bytes(3 * 1024 * 1024 + 17, 'x');
    auto local = TestHome::root() / "data" / "report.pdf";
    std::ofstream(local, std::ios::binary) << bytes;
    TemplateItem file;
    file.name = "report.pdf";
    file.parent = docs.item->itemIdentifier();
    auto report = create(file, local);
    ASSERT_FALSE(report.error);
    const auto id = report.item->itemIdentifier();
    EXPECT_EQ(report.item->parentItemIdentifier(), docs.item->itemIdentifier());
    // The item reported by create must already carry the full uploaded size.
    EXPECT_EQ(report.item->documentSize(), static_cast<std::int64_t>(bytes.size()));

    auto fetched = fetch(id);
    ASSERT_FALSE(fetched.error);
    EXPECT_EQ(contents(fetched.file->filePath()), bytes);

    auto renamed = rename(id, "summary.pdf");
    ASSERT_FALSE(renamed.error);
    EXPECT_EQ(renamed.item->filename(), "summary.pdf");
    // A rename must give the item a new version.
    EXPECT_NE(renamed.item->itemVersion(), report.item->itemVersion());

    // remove returns the error, so false means the delete succeeded; the file goes before its
    // folder.
    EXPECT_FALSE(remove(id));
    EXPECT_FALSE(remove(docs.item->itemIdentifier()));
    // An id the service does not know must come back as the noSuchItem file-provider error.
    EXPECT_EQ(codeOf(fetch("no-such-file").error),
              static_cast<std::int64_t>(platform::FileProviderError::Code::noSuchItem));
}

} // namespace
} // namespace pandrel::test
