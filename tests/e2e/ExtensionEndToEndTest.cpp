#include "fileprovider/FileProviderExtension.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "tests/e2e/LocalService.h"
#include "tests/fileprovider/ExtensionTest.h"

#include <fstream>
#include <gtest/gtest.h>

namespace pandrel::test {
namespace {

using Item = platform::FileProviderReplicatedExtension::Item;
using Fields = platform::FileProviderItemFields;

struct Answer {
    Item item;
    std::exception_ptr error;
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The extension signed in to the stand-in service, as the file-provider service drives it.
class ExtensionEndToEnd : public FreshHome {
protected:
    LocalService service;
    FileProviderExtension extension{{"vault", "Pandrel"}};

    void SetUp() override {
        FreshHome::SetUp();
        tovik::AppConfig::setServer(service.url());
        tovik::SessionStore::save(
            {service.signIn("ada@example.com"), "ada@example.com", "free", platform::Date::distantFuture()});
    }

    Answer create(const TemplateItem& t, const std::optional<std::filesystem::path>& file) {
        auto answer = std::make_shared<Awaited<Answer>>();
        std::optional<platform::URL> url;
        if (file)
            url = platform::URL::fileURL(*file);
        extension.createItemBasedOnTemplate(std::make_shared<TemplateItem>(t), {}, url, {}, {},
                                            [answer](Item item, Fields, bool, std::exception_ptr e) {
                                                answer->set({item, e});
                                            });
        return answer->wait();
    }

    Answer rename(const std::string& id, const std::string& name) {
        TemplateItem t;
        t.id = id;
        t.name = name;
        auto answer = std::make_shared<Awaited<Answer>>();
        extension.modifyItem(std::make_shared<TemplateItem>(t), {}, Fields::filename, std::nullopt, {}, {},
                             [answer](Item item, Fields, bool, std::exception_ptr e) {
                                 answer->set({item, e});
                             });
        return answer->wait();
    }

    std::pair<std::optional<platform::URL>, std::exception_ptr> fetch(const std::string& id) {
        auto answer =
            std::make_shared<Awaited<std::pair<std::optional<platform::URL>, std::exception_ptr>>>();
        extension.fetchContentsForItemWithIdentifier(
            id, std::nullopt, {}, [answer](std::optional<platform::URL> file, Item, std::exception_ptr e) {
                answer->set({file, e});
            });
        return answer->wait();
    }

    std::exception_ptr remove(const std::string& id) {
        auto answer = std::make_shared<Awaited<std::exception_ptr>>();
        extension.deleteItemWithIdentifier(id, {}, {}, {},
                                           [answer](std::exception_ptr e) { answer->set(e); });
        return answer->wait();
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
    EXPECT_EQ(report.item->documentSize(), static_cast<std::int64_t>(bytes.size()));

    auto [fetched, fetchError] = fetch(id);
    ASSERT_FALSE(fetchError);
    EXPECT_EQ(contents(fetched->filePath()), bytes);

    auto renamed = rename(id, "summary.pdf");
    ASSERT_FALSE(renamed.error);
    EXPECT_EQ(renamed.item->filename(), "summary.pdf");
    EXPECT_NE(renamed.item->itemVersion(), report.item->itemVersion());

    EXPECT_FALSE(remove(id));
    EXPECT_FALSE(remove(docs.item->itemIdentifier()));
    EXPECT_EQ(codeOf(fetch("no-such-file").second),
              static_cast<std::int64_t>(platform::FileProviderError::Code::noSuchItem));
}

} // namespace
} // namespace pandrel::test
