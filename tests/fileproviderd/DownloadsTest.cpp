/*
 * Tests how Downloads turns an item known only to the table into contents in the ContentStore,
 * using a fake extension whose fetches block until the test releases them. The fixture builds the
 * table, store, replica and provider in a per-test folder and hands them to Downloads. Each test
 * adds one row with file(), calls ensureLocal from one or more threads, and controls when and how
 * the fetch answers through release() and fail. It then checks how many fetches ran, the row's
 * LocalState, the stored bytes, and whether the shared progress was cancelled.
 */
#include "fileproviderd/Downloads.h"

#include "platform/fileprovider/FileProviderError.h"
#include "tests/support/TestHome.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace pandrel::test {
namespace {

using namespace platform::fileproviderd;
using namespace std::chrono_literals;
using platform::FileProviderError;

// The item a successful fetch hands back: it has the requested id, sits in the root, and its size
// of 5 matches the five bytes "bytes" that the fetch writes.
struct FakeItem : platform::FileProviderItemProtocol {
    std::string id;
    platform::FileProviderItemIdentifier itemIdentifier() const override { return id; }
    platform::FileProviderItemIdentifier parentItemIdentifier() const override {
        return platform::FileProviderRootContainerItemIdentifier;
    }
    std::string filename() const override { return "a.txt"; }
    std::optional<std::int64_t> documentSize() const override { return 5; }
};

// An extension whose fetches wait until the test lets them finish, each on a thread of its own.
class SlowExtension : public platform::FileProviderReplicatedExtension {
public:
    // Counted on the calling thread before the worker starts, so a test polling it knows a fetch
    // has begun even though it has not answered yet.
    std::atomic<int> fetches = 0;
    std::atomic<int> answered = 0; // fetches whose completion has returned
    // Tests set this before release(), and the worker reads it only after waking under the same
    // mutex, so the worker sees the value that was set.
    bool fail = false;
    // Every fetch returns this same object, so a test can check it for cancellation without
    // knowing which fetch it came from.
    std::shared_ptr<platform::Progress> progress = std::make_shared<platform::Progress>();

    // One-way: released_ never goes back to false, so any fetch started after this proceeds
    // without waiting.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::shared_ptr<platform::Progress> fetchContentsForItemWithIdentifier(
        const platform::FileProviderItemIdentifier& id,
        const std::optional<platform::FileProviderItemVersion>&, const platform::FileProviderRequest&,
        std::function<void(std::optional<platform::URL>, Item, std::exception_ptr)> done) override {
        ++fetches;
        // The worker copies id and done, so it does not depend on the caller's arguments. The
        // completion therefore runs on this detached thread, never on the thread that asked.
        std::thread([this, id, done] {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return released_; });
            lock.unlock();
            if (fail) {
                done(std::nullopt, nullptr,
                     std::make_exception_ptr(FileProviderError(FileProviderError::Code::serverUnreachable)));
            } else {
                // The name comes from the fetch count read at this moment, so two fetches
                // answering after different counts write different files.
                auto file = TestHome::root() / ("download-" + std::to_string(fetches.load()));
                std::ofstream(file) << "bytes";
                auto item = std::make_shared<FakeItem>();
                item->id = id;
                done(platform::URL::fileURL(file), item, nullptr);
            }
            // Incremented only after done returns, so a nonzero count means the effects of the
            // completion have already happened.
            ++answered;
        }).detach();
        return progress;
    }

    // The remaining operations give no answer, and enumeration throws noSuchItem.
    void invalidate() override {}
    std::shared_ptr<platform::Progress>
    itemForIdentifier(const platform::FileProviderItemIdentifier&, const platform::FileProviderRequest&,
                      std::function<void(Item, std::exception_ptr)>) override {
        return nullptr;
    }
    std::shared_ptr<platform::Progress> createItemBasedOnTemplate(Item, platform::FileProviderItemFields,
                                                                  const std::optional<platform::URL>&,
                                                                  platform::FileProviderCreateItemOptions,
                                                                  const platform::FileProviderRequest&,
                                                                  ItemCompletion) override {
        return nullptr;
    }
    std::shared_ptr<platform::Progress>
    modifyItem(Item, const platform::FileProviderItemVersion&, platform::FileProviderItemFields,
               const std::optional<platform::URL>&, platform::FileProviderModifyItemOptions,
               const platform::FileProviderRequest&, ItemCompletion) override {
        return nullptr;
    }
    std::shared_ptr<platform::Progress>
    deleteItemWithIdentifier(const platform::FileProviderItemIdentifier&,
                             const platform::FileProviderItemVersion&,
                             platform::FileProviderDeleteItemOptions, const platform::FileProviderRequest&,
                             std::function<void(std::exception_ptr)>) override {
        return nullptr;
    }
    std::shared_ptr<platform::FileProviderEnumerator>
    enumeratorForContainerItemIdentifier(const platform::FileProviderItemIdentifier&,
                                         const platform::FileProviderRequest&) override {
        throw FileProviderError(FileProviderError::Code::noSuchItem);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

class DownloadsTest : public testing::Test {
protected:
    // Named after the running test, so tests do not share a database or stored contents.
    const std::filesystem::path folder =
        TestHome::root() /
        (std::string("downloads-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // The comma operator creates the folder before ItemTable opens its database inside it. This
    // works only because folder is declared, and so initialised, before table.
    ItemTable table{(std::filesystem::create_directories(folder), folder / "items.sqlite")};
    ContentStore store{folder / "contents", folder / "recovered"};
    Invalidator invalidator;
    OpenFiles files;
    // Replica, Provider and Downloads take the members above, so they must stay declared after
    // them.
    Replica replica{table, store, invalidator, files};
    std::shared_ptr<SlowExtension> extension = std::make_shared<SlowExtension>();
    Provider provider{extension, nullptr};
    Downloads downloads{replica, provider, 1};

    // Adds one row (id "x", size 5, a version) through apply and returns the inode of the first
    // result.
    Inode file() {
        ItemFields f;
        f.id = "x";
        f.parentId = platform::FileProviderRootContainerItemIdentifier;
        f.filename = "a.txt";
        f.size = 5;
        f.version = {"1", "1"};
        return table.apply({f}).front().inode;
    }
};

TEST_F(DownloadsTest, OpensAtOnceShareOneDownload) {
    const Inode inode = file();
    std::vector<std::thread> openers;
    std::atomic<int> done = 0;
    for (int i = 0; i < 4; ++i)
        openers.emplace_back([&] {
            downloads.ensureLocal(inode);
            ++done;
        });
    // Releasing only once the first fetch has begun means the openers meet a download already in
    // flight. One fetch in total then shows that they shared it.
    while (extension->fetches == 0)
        std::this_thread::yield();
    extension->release();
    for (auto& t : openers)
        t.join();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(extension->fetches, 1);
    EXPECT_EQ(table.row(inode)->state, LocalState::downloaded);
    // The downloaded bytes are stored at the path the store gives for the inode.
    std::ifstream in(store.pathFor(inode));
    std::string contents;
    in >> contents;
    EXPECT_EQ(contents, "bytes");
}

TEST_F(DownloadsTest, AFailedDownloadLeavesTheFileOnlineOnly) {
    const Inode inode = file();
    // With fail set and release already done, the fetch answers with the error at once.
    extension->fail = true;
    extension->release();
    try {
        downloads.ensureLocal(inode);
        FAIL() << "the download did not fail";
    } catch (const FileProviderError& e) {
        EXPECT_TRUE(e.is(FileProviderError::Code::serverUnreachable));
    }
    EXPECT_EQ(table.row(inode)->state, LocalState::onlineOnly);
    EXPECT_FALSE(store.contains(inode));
}

TEST_F(DownloadsTest, AnOpenerInterruptedStopsWaitingAndTheDownloadStopsWithTheLastOne) {
    const Inode inode = file();
    Interruption interruption;
    auto opened = std::async(std::launch::async, [&] {
        // The scope ties the interruption to this thread's call to ensureLocal.
        Interruption::Scope scope(interruption);
        downloads.ensureLocal(inode);
    });
    while (extension->fetches == 0)
        std::this_thread::yield();
    interruption.interrupt();
    // A bounded wait turns an opener that never stops into a failure instead of a hang.
    ASSERT_EQ(opened.wait_for(20s), std::future_status::ready) << "the opener still waits";
    try {
        opened.get();
        ADD_FAILURE() << "the opener was not interrupted";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EINTR);
    }
    // Nobody else waited for the download: it is cancelled, once its call has begun.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !extension->progress->isCancelled() && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    // The last waiter left, so the progress of that fetch is expected to be cancelled.
    EXPECT_TRUE(extension->progress->isCancelled());
    // Letting the held worker answer with a failure and waiting on answered means the completion
    // has run before the row is checked.
    extension->fail = true;
    extension->release();
    while (extension->answered == 0)
        std::this_thread::yield();
    EXPECT_EQ(table.row(inode)->state, LocalState::onlineOnly);
}

} // namespace
} // namespace pandrel::test
