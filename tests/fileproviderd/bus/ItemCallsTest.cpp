/*
 * Checks the calls a file-provider manager makes on single items as they pass through the bus
 * service to a FakeDomainHost: that their arguments arrive intact, that requests the service
 * cannot serve fail before reaching the host, that host errors come back unchanged, and that each
 * completion runs exactly once on the executor. The fixture registers one domain, "vault", before
 * every test. Its helpers wrap each asynchronous call in await, which hands back the error given
 * to done, so each test reads as a sequence of blocking steps.
 */
#include "tests/fileproviderd/bus/ServiceFixture.h"

namespace pandrel::test {
namespace {

using platform::FileProviderError;
using Code = FileProviderError::Code;

class ItemCallsTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // add returns no error on success, so the host's recorded calls name the domain "vault".
        ASSERT_FALSE(add("vault", "Pandrel"));
    }

    // The completion carries both a URL and an error, so the error goes out through the parameter
    // and the URL is the return value, nullopt when none came.
    std::optional<platform::URL> url(const std::string& item, std::exception_ptr& error) {
        std::optional<platform::URL> found;
        error = await([&](auto done) {
            manager()->getUserVisibleURLForItemIdentifier(item, [&found, done](auto u, std::exception_ptr e) {
                found = std::move(u);
                done(e);
            });
        });
        return found;
    }
    // "f1" is the default item, so the error tests below can call evict() with no argument.
    std::exception_ptr evict(const std::string& item = "f1") {
        return await([&](auto done) { manager()->evictItemWithIdentifier(item, done); });
    }
    std::exception_ptr perform(const std::string& action, std::vector<std::filesystem::path> paths) {
        return await([&](auto done) { registry->performAction(action, paths, done); });
    }
};

TEST_F(ItemCallsTest, CallsOnItemsReachTheHostWithTheirArguments) {
    EXPECT_FALSE(await([&](auto done) {
        manager()->signalEnumeratorForContainerItemIdentifier(
            platform::FileProviderWorkingSetContainerItemIdentifier, done);
    }));
    EXPECT_FALSE(evict("f1"));
    // The URL must be the file URL of whatever path the host gives, space included.
    host.setPath("/home/user/My Vault");
    std::exception_ptr error;
    EXPECT_EQ(url(platform::FileProviderRootContainerItemIdentifier, error),
              platform::URL::fileURL("/home/user/My Vault"));
    EXPECT_FALSE(error);
    // Paths are bytes: a name that is not UTF-8 arrives as it was.
    EXPECT_FALSE(
        perform("com.corvanta.pandrel.action.keep", {"/home/user/Pandrel/a b", "/home/user/Pandrel/\xff"}));

    // The host records each call as one line with its arguments joined by spaces, so the path "a
    // b" shows up unsplit and the 0xff byte shows up unchanged.
    EXPECT_EQ(host.calls(), (std::vector<std::string>{
                                "signalEnumerator vault fileprovider:working-set",
                                "evictItem vault f1",
                                "userVisiblePath vault fileprovider:root",
                                "performAction com.corvanta.pandrel.action.keep /home/user/Pandrel/a b "
                                "/home/user/Pandrel/\xff",
                            }));
    // The host is only ever called on the service's own thread, never on the test's.
    for (auto thread : host.threads())
        EXPECT_EQ(thread, service->id());
}

// An unknown domain ("nope"), an item name that is not text, a relative path and an empty path
// list are all refused by the service itself.
TEST_F(ItemCallsTest, RequestsTheServiceCannotServeFailWithoutReachingTheHost) {
    EXPECT_EQ(errorOf(await([&](auto done) { manager("nope")->evictItemWithIdentifier("f1", done); })),
              code(Code::providerNotFound));
    EXPECT_EQ(errorOf(evict("\xff")), code(Code::noSuchItem)); // no item has a name that is no text
    EXPECT_EQ(errorOf(perform("com.corvanta.pandrel.action.keep", {"relative/path"})),
              code(Code::providerNotFound));
    EXPECT_EQ(errorOf(perform("com.corvanta.pandrel.action.keep", {})), code(Code::providerNotFound));
    // Nothing was recorded by the host, which shows that none of the four requests above reached
    // it.
    EXPECT_TRUE(host.calls().empty());

    // With no path and no error from the host, the service answers noSuchItem on its own.
    host.setPath(std::nullopt); // the host knows no such item, and says no more
    std::exception_ptr error;
    EXPECT_FALSE(url("gone", error));
    EXPECT_EQ(errorOf(error), code(Code::noSuchItem));
}

// Each error the framework knows (featureUnsupported plus every code listed below) is set on the
// host in turn, and both evict and url must return an equal error with the same message.
TEST_F(ItemCallsTest, EveryErrorOfTheHostReachesTheCallerAsItWas) {
    std::vector<FileProviderError> errors{FileProviderError::featureUnsupported()};
    for (auto c :
         {Code::notAuthenticated, Code::filenameCollision, Code::syncAnchorExpired, Code::insufficientQuota,
          Code::serverUnreachable, Code::noSuchItem, Code::deletionRejected, Code::directoryNotEmpty,
          Code::providerNotFound, Code::providerTranslocated, Code::olderExtensionVersionRunning,
          Code::newerExtensionVersionFound, Code::cannotSynchronize, Code::nonEvictableChildren,
          Code::unsyncedEdits, Code::nonEvictable, Code::versionNoLongerAvailable, Code::excludedFromSync,
          Code::domainDisabled})
        errors.emplace_back(c);
    for (const auto& expected : errors) {
        host.setError(std::make_exception_ptr(expected));
        auto received = errorOf(evict());
        // The message is attached so a failure names the code that went missing.
        ASSERT_TRUE(received) << expected.what();
        EXPECT_EQ(*received, expected);
        EXPECT_STREQ(received->what(), expected.what());
        std::exception_ptr error;
        EXPECT_FALSE(url("f1", error));
        EXPECT_EQ(errorOf(error), expected);
    }
    // Whatever else a host throws is no error the framework knows: the caller learns the provider
    // failed it.
    host.setError(std::make_exception_ptr(std::runtime_error("disk on fire")));
    // Any exception that is not a FileProviderError, here a runtime_error, becomes
    // providerNotFound.
    EXPECT_EQ(errorOf(evict()), code(Code::providerNotFound));
}

// Draining first keeps completions left over from SetUp out of the before count.
TEST_F(ItemCallsTest, EachCompletionRunsOnceOnTheExecutor) {
    queue.drain();
    const int before = queue.ran();
    std::atomic<int> completions{0};
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    // Wraps done so the test counts each completion and records the thread it ran on.
    auto counted = [&](auto done) {
        return [&, done](std::exception_ptr e) {
            ++completions;
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            done(e);
        };
    };

    // The host answers twice, yet done must run only once; a second run would push completions
    // above 3.
    host.setAnswer(FakeDomainHost::Answer::twice);
    EXPECT_FALSE(await([&](auto done) { manager()->evictItemWithIdentifier("f1", counted(done)); }));

    // The host destroys the completion without calling it, and the caller must still receive
    // providerNotFound.
    host.setAnswer(FakeDomainHost::Answer::drop); // a host that forgets: the call still ends
    EXPECT_EQ(errorOf(await([&](auto done) { manager()->evictItemWithIdentifier("f1", counted(done)); })),
              code(Code::providerNotFound));

    // The completion is called from the test's thread through completeHeld and must still reach
    // the executor.
    host.setAnswer(FakeDomainHost::Answer::hold); // answered later, from another thread
    std::atomic<bool> answered{false};
    manager()->evictItemWithIdentifier("f2", [&](std::exception_ptr e) {
        EXPECT_FALSE(e);
        ++completions;
        answered = true;
    });
    auto deadline = std::chrono::steady_clock::now() + busWait;
    // Polls until the call has reached the host and been answered, then waits for the completion,
    // each wait bounded by busWait.
    while (!host.completeHeld() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!answered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(answered);

    // With the registry gone and the queue drained, no late completion can change the counts
    // checked below.
    registry.reset(); // nothing can come afterwards
    queue.drain();
    // One completion each for twice, drop and hold; queue.ran going up by the same 3 shows that
    // all three ran through the queue.
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(queue.ran() - before, 3);
    // Only the two counted completions recorded their threads.
    for (auto thread : threads)
        EXPECT_EQ(thread, queue.id());
}

} // namespace
} // namespace pandrel::test
