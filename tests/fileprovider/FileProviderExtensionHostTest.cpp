// What a host that keeps the extension for weeks relies on: every call answers once whatever throws,
// transfers stop when asked, and downloads nobody took do not pile up.
#include "fileprovider/ContentDownload.h"
#include "platform/keychain/Keychain.h"
#include "tests/fileprovider/ExtensionTest.h"
#include "tests/support/RecordingEnumerationObserver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;
using Item = platform::FileProviderReplicatedExtension::Item;

// A keychain whose every read throws, as a host's keychain may.
class ThrowingKeychain : public platform::Keychain {
public:
    platform::OSStatus add(const platform::KeychainQuery&, const std::string&,
                           platform::KeychainAccessible) override {
        return platform::errSecSuccess;
    }
    Match copyMatching(const platform::KeychainQuery&) override { throw std::runtime_error("keyring gone"); }
    platform::OSStatus remove(const platform::KeychainQuery&) override { return platform::errSecSuccess; }
};

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool isUserCancelled(const std::exception_ptr& error) {
    auto e = platform::FileProviderError::from(error);
    return e && *e == platform::FileProviderError::userCancelled();
}

// An item of the system's whose name cannot be read.
struct ThrowingItem : TemplateItem {
    std::string filename() const override { throw std::runtime_error("item gone"); }
};

// An observer whose first batch throws, as a host's observer may.
class ThrowingObserver : public RecordingEnumerationObserver {
public:
    void didEnumerateItems(std::vector<Item> items) override {
        RecordingEnumerationObserver::didEnumerateItems(std::move(items));
        throw std::runtime_error("observer failed");
    }
};

class FileProviderExtensionHostTest : public ExtensionTest {
protected:
    std::exception_ptr lookUp(const std::string& id) {
        auto answer = std::make_shared<Awaited<std::exception_ptr>>();
        extension.itemForIdentifier(id, {}, [answer](Item, std::exception_ptr e) { answer->set(e); });
        return answer->wait();
    }
    std::exception_ptr act(const std::string& action) {
        auto answer = std::make_shared<Awaited<std::exception_ptr>>();
        extension.performActionWithIdentifier(action, {"F1"},
                                              [answer](std::exception_ptr e) { answer->set(e); });
        return answer->wait();
    }
    std::exception_ptr list(const std::string& container,
                            std::shared_ptr<RecordingEnumerationObserver> observer =
                                std::make_shared<RecordingEnumerationObserver>()) {
        extension.enumeratorForContainerItemIdentifier(container, {})
            ->enumerateItemsForObserver(observer, platform::FileProviderPage::initialPageSortedByName());
        EXPECT_TRUE(observer->waitUntilFinished());
        return observer->error();
    }

    // A file of 100,000 bytes whose download stalls after its first 1,000.
    void serveStallingFile() {
        server.handle([](const RecordedRequest& r) {
            if (r.path.starts_with("/api/vault/items/"))
                return Reply{200, itemJSON("f1", "file", "a.txt", 100'000)};
            if (r.path.ends_with("/download"))
                return Reply{200, R"({"download_url":"/blob/f1"})"};
            Reply stalled{200, std::string(100'000, 'x'), {}, "application/octet-stream"};
            stalled.stallAfter = 1'000;
            return stalled;
        });
    }

    static std::size_t downloads() {
        auto folder = ContentDownload::directory("vault");
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // Starts a fetch of the stalling file and waits until its partial file exists.
    std::pair<std::shared_ptr<platform::Progress>, std::shared_ptr<Awaited<Fetched>>> startStalledFetch() {
        auto answer = std::make_shared<Awaited<Fetched>>();
        auto progress = extension.fetchContentsForItemWithIdentifier(
            "f1", std::nullopt, {},
            [answer](std::optional<platform::URL> file, Item item, std::exception_ptr e) {
                answer->set({std::move(file), std::move(item), e});
            });
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             downloads() == 0 && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(downloads(), 1u);
        return {progress, answer};
    }
};

TEST_F(FileProviderExtensionHostTest, EveryCallAnswersWhateverThrows) {
    auto file = writeFile("a.txt", "abc");
    platform::Keychain::install(std::make_shared<ThrowingKeychain>());
    TemplateItem changed;
    changed.id = "x";
    const std::vector<std::pair<std::string, std::function<std::exception_ptr()>>> calls = {
        {"item", [&] { return lookUp("f1"); }},
        {"fetch", [&] { return fetch("f1").error; }},
        {"create", [&] { return create(TemplateItem{}, file).error; }},
        {"modify", [&] { return modify(changed, Fields::filename, std::nullopt).error; }},
        {"delete", [&] { return remove("x"); }},
        {"action", [&] { return act("webfolder"); }},
        {"folder", [&] { return list("F1"); }},
        {"working set", [&] { return list(platform::FileProviderWorkingSetContainerItemIdentifier); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(messageOf(call()), "keyring gone");
    }

    auto answer = std::make_shared<Awaited<std::exception_ptr>>();
    auto done = [answer](Item, Fields, bool, std::exception_ptr e) { answer->set(e); };
    extension.createItemBasedOnTemplate(std::make_shared<ThrowingItem>(), {}, std::nullopt, {}, {}, done);
    extension.modifyItem(std::make_shared<ThrowingItem>(), {}, Fields::filename, std::nullopt, {}, {}, done);
    EXPECT_EQ(answer->count(), 2u); // at once, on the calling thread
    EXPECT_EQ(messageOf(answer->wait()), "item gone");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FileProviderExtensionHostTest, AnObserverThatThrowsStillHearsTheEndOnce) {
    server.handle([](const RecordedRequest&) { return Reply{200, "[]"}; });
    auto observer = std::make_shared<ThrowingObserver>();
    EXPECT_EQ(messageOf(list("F1", observer)), "observer failed");
    EXPECT_EQ(observer->calls(),
              (std::vector<std::string>{"didEnumerateItems", "finishEnumeratingWithError"}));
}

TEST_F(FileProviderExtensionHostTest, CancellingAFetchStopsItAndRemovesItsFile) {
    serveStallingFile();
    auto [progress, answer] = startStalledFetch();
    const auto start = std::chrono::steady_clock::now();
    progress->cancel();
    auto fetched = answer->wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // within a second, with room for a busy machine
    EXPECT_TRUE(isUserCancelled(fetched.error));
    EXPECT_FALSE(fetched.file);
    EXPECT_EQ(downloads(), 0u);
}

TEST_F(FileProviderExtensionHostTest, InvalidatingStopsEveryCallUnderWayAndLater) {
    serveStallingFile();
    auto [progress, answer] = startStalledFetch();
    extension.invalidate();
    EXPECT_TRUE(isUserCancelled(answer->wait().error));
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(isUserCancelled(lookUp("f1")));
}

TEST_F(FileProviderExtensionHostTest, DownloadsNoHostTookAreRemovedWhenTheExtensionIsCreated) {
    auto folder = ContentDownload::directory("vault");
    auto other = ContentDownload::directory("other");
    for (const auto& dir : {folder, other})
        std::ofstream(dir / "download-left01") << "partial";
    // A fetch under way, in this process or another, holds its file locked.
    std::ofstream(folder / "download-busy01") << "partial";
    int busy = ::open((folder / "download-busy01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    FileProviderExtension again{{"vault", "Pandrel"}};
    EXPECT_FALSE(std::filesystem::exists(folder / "download-left01"));
    EXPECT_TRUE(std::filesystem::exists(folder / "download-busy01"));
    EXPECT_TRUE(std::filesystem::exists(other / "download-left01")); // another domain's
    ::close(busy);
}

} // namespace
} // namespace pandrel::test
