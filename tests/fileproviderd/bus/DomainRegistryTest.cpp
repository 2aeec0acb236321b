/*
 * Drives the service's domain registry through ServiceFixture's helpers and checks what reaches
 * the FakeDomainHost. Each real change to the stored list is applied to the host as the whole
 * list, on the service thread. The tests also cover the user's enable switch, persistence across a
 * restart through the state file in the test home, a damaged or unwritable state file, and
 * identifiers that cannot name a folder.
 */
#include "fileproviderd/DomainList.h"
#include "tests/fileproviderd/bus/ServiceFixture.h"

#include <fstream>

namespace pandrel::test {
namespace {

using platform::FileProviderDomain;
using Code = platform::FileProviderError::Code;
using Domains = std::vector<FileProviderDomain>;

class DomainRegistryTest : public ServiceFixture {};

TEST_F(DomainRegistryTest, AddedAndRemovedDomainsReachTheHostAfterEveryChange) {
    EXPECT_EQ(host.applied(), std::vector<Domains>{{}}); // at start, the empty stored list

    EXPECT_FALSE(add("vault", "Pandrel"));
    EXPECT_FALSE(add("other", "Other"));
    EXPECT_EQ(list(), (Domains{{"vault", "Pandrel", true}, {"other", "Other", true}}));

    EXPECT_FALSE(add("vault", "Pandrel Vault")); // a new display name is a change
    EXPECT_FALSE(add("vault", "Pandrel Vault")); // the same one is not
    EXPECT_FALSE(remove("other"));
    // Removing an unknown domain succeeds without applying anything.
    EXPECT_FALSE(remove("never-added"));
    EXPECT_EQ(list(), (Domains{{"vault", "Pandrel Vault", true}}));

    // Five lists: the start, two adds, the rename and the removal. The repeated add and the
    // unknown removal applied nothing.
    EXPECT_EQ(host.applied(),
              (std::vector<Domains>{{},
                                    {{"vault", "Pandrel", true}},
                                    {{"vault", "Pandrel", true}, {"other", "Other", true}},
                                    {{"vault", "Pandrel Vault", true}, {"other", "Other", true}},
                                    {{"vault", "Pandrel Vault", true}}}));
    // The host records a thread for both applied lists and item calls; every one must be the
    // service thread.
    for (auto thread : host.threads())
        EXPECT_EQ(thread, service->id()); // the daemon's main thread
}

TEST_F(DomainRegistryTest, TheUsersSwitchStopsTheDomainUntilItIsTurnedOnAgain) {
    ASSERT_FALSE(add("vault", "Pandrel"));
    EXPECT_FALSE(setEnabled("vault", false));
    EXPECT_EQ(host.applied().back(), (Domains{{"vault", "Pandrel", false}}));

    // The program adds its domain again at every sign-in: the user's switch stays off.
    EXPECT_FALSE(add("vault", "Pandrel"));
    EXPECT_EQ(list(), (Domains{{"vault", "Pandrel", false}}));
    // Item requests on a disabled domain fail with domainDisabled and never reach the host.
    auto disabled = [&](const std::exception_ptr& e) { EXPECT_EQ(errorOf(e), code(Code::domainDisabled)); };
    disabled(await([&](auto done) { manager()->signalEnumeratorForContainerItemIdentifier("f1", done); }));
    disabled(await([&](auto done) { manager()->evictItemWithIdentifier("f1", done); }));
    disabled(await([&](auto done) {
        manager()->getUserVisibleURLForItemIdentifier(platform::FileProviderRootContainerItemIdentifier,
                                                      [done](auto url, std::exception_ptr e) {
                                                          EXPECT_FALSE(url);
                                                          done(e);
                                                      });
    }));
    EXPECT_TRUE(host.calls().empty());

    EXPECT_FALSE(setEnabled("vault", true));
    EXPECT_EQ(host.applied().back(), (Domains{{"vault", "Pandrel", true}}));
    // An unknown domain cannot be switched.
    EXPECT_EQ(errorOf(setEnabled("nope", false)), code(Code::providerNotFound));

    // Removing forgets the domain with its switch: added again, it starts switched on.
    ASSERT_FALSE(setEnabled("vault", false));
    ASSERT_FALSE(remove("vault"));
    ASSERT_FALSE(add("vault", "Pandrel"));
    EXPECT_EQ(list(), (Domains{{"vault", "Pandrel", true}}));
}

TEST_F(DomainRegistryTest, DomainsAndTheirSwitchesOutliveARestart) {
    ASSERT_FALSE(add("vault", "Pandrel"));
    ASSERT_FALSE(add("other", "Other"));
    ASSERT_FALSE(setEnabled("other", false));
    const Domains stored{{"vault", "Pandrel", true}, {"other", "Other", false}};

    FakeDomainHost restarted;
    // The restarted service reads the list and switches stored by the first one.
    restartService(restarted);
    EXPECT_EQ(restarted.applied(), std::vector<Domains>{stored}); // before any call
    EXPECT_EQ(list(), stored);
    EXPECT_TRUE(std::filesystem::exists(TestHome::root() / "state/pandrel-fileproviderd/domains.json"));

    // A file that cannot be read is an empty list; the next change writes a good one.
    std::ofstream(platform::fileproviderd::DomainList::defaultFile()) << "{\"domains\": [{\"identifier\": 1}";
    FakeDomainHost afterDamage;
    restartService(afterDamage);
    // The truncated JSON loads as an empty list, applied once at start.
    EXPECT_EQ(afterDamage.applied(), std::vector<Domains>{{}});
    ASSERT_FALSE(add("vault", "Pandrel"));
    // Reading the file directly shows the add replaced the damaged contents.
    EXPECT_EQ(
        platform::fileproviderd::DomainList(platform::fileproviderd::DomainList::defaultFile()).domains(),
        (Domains{{"vault", "Pandrel", true}}));
}

TEST_F(DomainRegistryTest, AChangeThatCannotBeStoredFailsAndChangesNothing) {
    ASSERT_FALSE(add("vault", "Pandrel"));
    // A file where the folder of the list belongs: nothing can be written there, not even by root.
    auto folder = platform::fileproviderd::DomainList::defaultFile().parent_path();
    // With a plain file in place of the folder, every later save fails.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";

    EXPECT_EQ(errorOf(add("other", "Other")), code(Code::cannotSynchronize));
    EXPECT_EQ(errorOf(setEnabled("vault", false)), code(Code::cannotSynchronize));
    // The failed add and switch leave the list as it was; applied still holds only 2 lists, the
    // start and the first add.
    EXPECT_EQ(list(), (Domains{{"vault", "Pandrel", true}}));
    EXPECT_EQ(host.applied().size(), 2u);
}

TEST_F(DomainRegistryTest, AnIdentifierThatCannotNameAFolderIsRefused) {
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "../vault", std::string(256, 'x')}) {
        EXPECT_EQ(errorOf(add(bad, "Bad")), code(Code::providerNotFound)) << bad;
        // Removing an identifier that was never stored succeeds.
        EXPECT_FALSE(remove(bad)) << bad; // no such domain: nothing to remove
    }
    EXPECT_FALSE(add(std::string(255, 'x'), "Long"));
    // Only the 255-character domain was stored.
    EXPECT_EQ(list().size(), 1u);
}

} // namespace
} // namespace pandrel::test
