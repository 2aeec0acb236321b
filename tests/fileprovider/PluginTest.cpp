/*
 * Loads the file-provider module with dlopen, creates a plugin through its exported entry point
 * with a host that lends this process's keychain, and checks the extension the plugin carries.
 * SetUp saves a session in that keychain before calling the entry point, so the module's requests
 * carry the session's token. lookUp starts one itemForIdentifier call and returns an Awaited that
 * a test can count without blocking, or wait on.
 */
#include "platform/fileprovider/FileProviderPlugin.h"
#include "platform/keychain/MemoryKeychain.h"
#include "tests/fileprovider/ExtensionTest.h"

#include <dlfcn.h>

namespace pandrel::test {
namespace {

using Item = platform::FileProviderReplicatedExtension::Item;

// The module as the file-provider service loads it. It is never unloaded: its tasks may outlive
// any one test.
void* module() {
    // RTLD_LOCAL keeps the module's symbols out of the global namespace. The function-local static
    // makes dlopen run once per process. A null handle leaves its reason to dlerror, which SetUp
    // prints.
    static void* handle = ::dlopen(PANDREL_FILEPROVIDER_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

class PluginTest : public ExtensionTest {
protected:
    // This process's keychain, lent to the module, so that both see the session SetUp stores.
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    platform::FileProviderPlugin plugin;

    void SetUp() override {
        // The keychain is installed before and again after the base SetUp, so the session saved
        // next lands in the keychain the host hands to the module.
        platform::Keychain::install(keychain);
        ExtensionTest::SetUp();
        platform::Keychain::install(keychain); // FreshHome installed its own
        tovik::SessionStore::save({"tok", "me@example.com", "free", platform::Date::distantFuture()});
        ASSERT_TRUE(module()) << ::dlerror();
        auto create = reinterpret_cast<pandrel_fileprovider_create_fn>(
            ::dlsym(module(), platform::fileProviderPluginEntryPoint));
        ASSERT_TRUE(create);
        platform::FileProviderHost host;
        host.keychain = keychain;
        // The entry point takes the interface version, two names and the host, fills plugin and
        // returns 0; both extension and customAction must then be set.
        ASSERT_EQ(create(platform::fileProviderPluginVersion, "vault", "Pandrel", &host, &plugin), 0);
        ASSERT_TRUE(plugin.extension && plugin.customAction);
        // A version one past the supported one is refused with EINVAL.
        EXPECT_EQ(create(platform::fileProviderPluginVersion + 1, "vault", "Pandrel", &host, &plugin),
                  EINVAL);
    }

    std::shared_ptr<Awaited<std::pair<Item, std::exception_ptr>>> lookUp(const std::string& id) {
        auto answer = std::make_shared<Awaited<std::pair<Item, std::exception_ptr>>>();
        // The shared_ptr keeps the Awaited alive whether the callback runs inside this call, as it
        // does for the root, or later when the server answers.
        plugin.extension->itemForIdentifier(id, {}, [answer](Item item, std::exception_ptr e) {
            answer->set({item, e});
        });
        return answer;
    }
};

TEST_F(PluginTest, ExportsTheEntryPointAlone) {
    EXPECT_FALSE(::dlsym(module(), "_ZN7pandrel13providerErrorENSt15__exception_ptr13exception_ptrE"));
    EXPECT_FALSE(::dlsym(module(), "_ZN8platform4Task5spawnESt8functionIFvvEE"));
}

TEST_F(PluginTest, AnswersTheRootAtOnce) {
    auto answer = lookUp(platform::FileProviderRootContainerItemIdentifier);
    // count() is read without waiting, which only passes if the root is answered during the call
    // itself; its filename is the display name given to create.
    ASSERT_EQ(answer->count(), 1u);
    EXPECT_EQ(answer->wait().first->filename(), "Pandrel");
}

TEST_F(PluginTest, LooksAnItemUpWithTheHostsSession) {
    server.reply(200, itemJSON("f1", "file", "report.pdf"));
    auto [item, error] = lookUp("f1")->wait();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filename(), "report.pdf");
    EXPECT_EQ(server.last().target, "/api/vault/items/f1");
    // The token here is the one in the session saved by SetUp.
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok");

    server.reply(404, R"({"error":"gone"})");
    // A 404 from the server reaches the callback as a noSuchItem error, not as an item.
    EXPECT_EQ(codeOf(lookUp("f2")->wait().second),
              static_cast<std::int64_t>(platform::FileProviderError::Code::noSuchItem));
}

} // namespace
} // namespace pandrel::test
