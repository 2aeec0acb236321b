#include "tests/fileproviderd/MountedVault.h"
#include "tests/support/FileModes.h"

#include <unistd.h>

namespace pandrel::test {
namespace {

using platform::fileproviderd::FuseSession;
using platform::fileproviderd::MountHost;

// Each domain's folder is named by its display name, as in the home folder.
class MountFolderTest : public MountedVault {
protected:
    void SetUp() override {
        MountedVault::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        stopHost();
        settings.mountPoint = [this](const platform::FileProviderDomain& domain) {
            return scratch / domain.displayName;
        };
    }

    // Shows the domain under the name, and waits until it is mounted.
    static void show(MountHost& host, const std::string& name) {
        host.apply({{"vault", name, true}});
        host.settle();
        ASSERT_TRUE(host.mount("vault")) << name;
    }
};

// A folder the mount made (0700 whatever the umask) goes with the domain: when the domain is
// removed, or shown elsewhere under a new name, also by a later run of the service. A folder that was
// there before is the user's, and stays; so does the folder while the service merely stops.
TEST_F(MountFolderTest, TheFolderTheMountMadeGoesWithTheDomain) {
    enum class Then { removed, renamed, restartedAndRemoved };
    struct Case {
        const char* name;
        bool there; // the folder was there before the first mount
        Then then;
        bool stays;
    };
    const std::vector<Case> cases{
        {"made, domain removed", false, Then::removed, false},
        {"made, domain renamed", false, Then::renamed, false},
        {"made, service restarted, domain removed", false, Then::restartedAndRemoved, false},
        {"the user's, domain removed", true, Then::removed, true},
        {"the user's, domain renamed", true, Then::renamed, true},
        {"the user's, service restarted, domain removed", true, Then::restartedAndRemoved, true},
    };
    ScopedUmask umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = scratch / "Pandrel";
        const auto renamed = scratch / "Pandrel Vault";
        if (c.there) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
        {
            MountHost host(settings);
            show(host, "Pandrel");
            if (c.then == Then::renamed) {
                show(host, "Pandrel Vault");
                EXPECT_TRUE(FuseSession::isMountPoint(renamed));
                EXPECT_EQ(std::filesystem::exists(folder), c.stays);
            }
        }
        // The service stopped: only the mount went.
        const bool made = c.then == Then::renamed || !c.there;
        const auto last = c.then == Then::renamed ? renamed : folder;
        ASSERT_TRUE(std::filesystem::is_directory(last));
        EXPECT_EQ(modeOf(last), made ? "0700" : "0755");
        {
            MountHost host(settings);
            if (c.then == Then::restartedAndRemoved)
                show(host, "Pandrel");
            host.apply({});
            host.settle();
        }
        EXPECT_EQ(std::filesystem::exists(folder), c.stays);
        EXPECT_FALSE(std::filesystem::exists(renamed)); // made in any case
        std::filesystem::remove(folder);
    }
}

// Mounted over, a folder shows what the service holds instead of its own: another user's folder is
// refused (besides one that holds files, which Restart covers).
TEST_F(MountFolderTest, AnotherUsersFolderIsNotMountedOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that belongs to another user";
    const auto folder = scratch / "Pandrel";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    MountHost host(settings);
    host.apply({{"vault", "Pandrel", true}});
    host.settle();
    EXPECT_FALSE(host.mount("vault"));
    EXPECT_FALSE(FuseSession::isMountPoint(folder));
    EXPECT_TRUE(wasLogged(folder.string() + " belongs to another user"));
}

} // namespace
} // namespace pandrel::test
