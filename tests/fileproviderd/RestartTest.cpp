/*
 * Checks what holds across stopping and starting the mount host: that its state is private to the
 * user, that a staged upload survives, that the saved table serves listings without the service,
 * and that a folder with files of its own is left unmounted. Each test stops the fixture's host,
 * changes the settings, the server or the mount point, and starts again, so startHost() waits for
 * a first pass each time. The fixture seeds Docs/report.txt and a top-level notes.txt.
 */
#include "fileproviderd/DomainList.h"
#include "kit/model/AppConfig.h"
#include "tests/fileproviderd/MountedVault.h"
#include "tests/support/FileModes.h"

#include <fstream>
#include <sys/stat.h>

namespace pandrel::test {
namespace {

using namespace std::chrono_literals;

class Restart : public MountedVault {
protected:
    void seed() override {
        docs = api->createFolder("Docs", std::nullopt).id;
        upload("report.txt", "first draft\n", docs);
        upload("notes.txt", "notes\n", std::nullopt);
    }

    std::string docs;
};

// The folders and files under `folder` (itself included) that others may read, with their modes.
std::vector<std::string> readableByOthers(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    // lstat checks symlinks themselves rather than their targets. A failed lstat leaves the mode
    // at 0, which gets reported.
    auto check = [&](const std::filesystem::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // Anything other than exactly 0700 for a folder or 0600 for anything else is listed, with
        // the mode printed in decimal: a 0644 file shows as 420, and the folder itself shows as
        // ".".
        const mode_t mode = st.st_mode & 07777;
        if (mode != (S_ISDIR(st.st_mode) ? 0700 : 0600))
            found.push_back(path.lexically_relative(folder).string() + " " + std::to_string(mode));
    };
    check(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        check(entry.path());
    return found;
}

TEST_F(Restart, TheStateIsTheUsersAloneWhateverTheUmask) {
    stopHost();
    // With umask 022, new files would default to 0644 and folders to 0755, so an empty list proves
    // the host sets the modes itself.
    ScopedUmask umask(022);
    // As the daemon keeps it: the list of domains beside the domains' folders.
    const auto domains = platform::fileproviderd::DomainList::defaultFile();
    settings.stateFolder = domains.parent_path();
    platform::fileproviderd::DomainList(domains).add("vault", "Pandrel");
    startHost();
    ASSERT_EQ(shell("cat " + sh(at("notes.txt"))).output, "notes\n");
    // Reading a file and writing a new one make the host create state, so the check has files to
    // look at.
    ASSERT_EQ(shell("mkdir " + sh(at("Drafts")) + " && printf new > " + sh(at("Drafts/new.txt"))).status, 0);
    ASSERT_TRUE(uploaded("Drafts/new.txt", "new"));
    EXPECT_EQ(readableByOthers(settings.stateFolder), std::vector<std::string>{});

    // An earlier version left its state readable by everyone: it is made private at the start.
    stopHost();
    ASSERT_EQ(shell("chmod -R go+rX " + sh(settings.stateFolder)).status, 0);
    // Asserting that the chmod took effect keeps the final check from passing trivially.
    ASSERT_NE(readableByOthers(settings.stateFolder), std::vector<std::string>{});
    startHost();
    EXPECT_EQ(readableByOthers(settings.stateFolder), std::vector<std::string>{});
}

TEST_F(Restart, AStagedUploadGoesUpAfterARestart) {
    stopHost();
    // The write must stay staged on this computer across the restart. The same state folder is
    // reused when the host starts again.
    settings.uploadDelay = 1h; // this run never gets to send it
    startHost();
    ASSERT_EQ(shell("printf 'written before the restart' > " + sh(at("Docs/late.txt"))).status, 0);
    stopHost();
    // Nothing reached the service before the stop, so the later upload can only come from the
    // staged copy.
    EXPECT_FALSE(serviceItem("Docs/late.txt"));

    settings.uploadDelay = 50ms;
    startHost();
    EXPECT_TRUE(uploaded("Docs/late.txt", "written before the restart"));
}

TEST_F(Restart, WithoutTheServiceTheTableServesListingsAndNothingWrittenIsLost) {
    // notes.txt is downloaded now so that it can be read back once the service cannot be reached.
    ASSERT_EQ(shell("cat " + sh(at("notes.txt"))).output, "notes\n");
    stopHost();
    // Requests now fail; report.txt was never downloaded and should fail to read with "Network is
    // unreachable".
    tovik::AppConfig::setServer(*platform::URL::parse("http://127.0.0.1:9/"));
    startHost();

    EXPECT_EQ(shell("ls " + sh(mountPoint)).output, "Docs\nnotes.txt\n");
    EXPECT_EQ(shell("ls " + sh(at("Docs"))).output, "report.txt\n");
    EXPECT_EQ(shell("cat " + sh(at("notes.txt"))).output, "notes\n"); // downloaded before
    auto cat = shell("cat " + sh(at("Docs/report.txt")));
    EXPECT_NE(cat.status, 0);
    EXPECT_NE(cat.output.find("Network is unreachable"), std::string::npos) << cat.output;

    ASSERT_EQ(shell("printf 'written offline' > " + sh(at("Docs/offline.txt"))).status, 0);
    std::this_thread::sleep_for(300ms); // its upload fails meanwhile
    EXPECT_EQ(shell("cat " + sh(at("Docs/offline.txt"))).output, "written offline");

    // With the server restored, syncNow() runs a pass after the failed upload, and the staged file
    // goes up.
    tovik::AppConfig::setServer(service.url());
    syncNow();
    EXPECT_TRUE(uploaded("Docs/offline.txt", "written offline"));
}

TEST_F(Restart, AFolderWithFilesOfItsOwnIsNotMountedOver) {
    stopHost();
    std::ofstream(mountPoint / "mine.txt") << "the user's own";
    // A separate local host is used because host_ is already gone. It is destroyed at the end of
    // the test, before TearDown.
    platform::fileproviderd::MountHost host(settings);
    host.apply({{"vault", "Pandrel", true}});
    host.settle();
    EXPECT_FALSE(host.mount("vault"));
    EXPECT_EQ(shell("cat " + sh(mountPoint / "mine.txt")).output, "the user's own");
    // The refusal must be the last line logged.
    EXPECT_NE(logged.back().find("holds files of its own"), std::string::npos) << logged.back();
}

} // namespace
} // namespace pandrel::test
