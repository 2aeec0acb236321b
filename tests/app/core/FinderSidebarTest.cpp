/*
 * Tests FinderSidebar, which keeps a vault folder in two sidebar lists: the GTK bookmarks file of
 * URL lines and KDE's XBEL places file. Each test starts from a fresh test home and writes the
 * files with the binary helpers, so the bytes round-trip exactly. It then calls contains, add and
 * remove and compares the files byte for byte. The cases cover path matching after dot resolution,
 * insertion after the last favourite, files left alone when unreadable or malformed, symlinks
 * followed, and each file treated as a sidebar of its own.
 */
#include "app/core/FinderSidebar.h"

#include "tests/support/TestHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pandrel {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

const platform::URL vault = *platform::URL::parse("file:///home/ada/Pandrel");

// KDE's places as Dolphin writes them, with a separator, a device entry and metadata of its own.
const std::string places = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xbel>
<xbel xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:kdepriv="http://www.kde.org/kdepriv" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
 <info>
  <metadata owner="http://www.kde.org">
   <kde_places_version>4</kde_places_version>
  </metadata>
 </info>
 <bookmark href="file:///home/ada">
  <title>Home</title>
  <info>
   <metadata owner="http://freedesktop.org">
    <bookmark:icon name="user-home"/>
   </metadata>
   <metadata owner="http://www.kde.org">
    <ID>1700000000/0</ID>
    <isSystemItem>true</isSystemItem>
   </metadata>
  </info>
 </bookmark>
 <!-- Fotos & Ähnliches -->
 <bookmark href="trash:/">
  <title>Trash</title>
 </bookmark>
 <separator>
  <info>
   <metadata owner="http://www.kde.org">
    <UDI>/org/freedesktop/UDisks2/block_devices/sda1</UDI>
   </metadata>
  </info>
 </separator>
</xbel>
)";

class FinderSidebarTest : public test::FreshHome {
protected:
    // Both paths come from FinderSidebar itself, and the first test pins them under the test
    // home's config and data directories.
    fs::path bookmarks = FinderSidebar::bookmarksFile();
    fs::path placesFile = FinderSidebar::placesFile();
};

TEST_F(FinderSidebarTest, TheFilesAreTheUsersGtkBookmarksAndKdePlaces) {
    EXPECT_EQ(bookmarks, test::TestHome::root() / "config/gtk-3.0/bookmarks");
    EXPECT_EQ(placesFile, test::TestHome::root() / "data/user-places.xbel");
}

TEST_F(FinderSidebarTest, AnEmptyListHasNothingToFindFollowOrRemove) {
    // Runs once with no GTK file and once with a file holding only a blank line. With no favourite
    // to follow, add returns false, and neither run creates or changes the file.
    for (bool exists : {false, true}) {
        if (exists)
            write(bookmarks, "\n");
        EXPECT_FALSE(FinderSidebar::contains(vault));
        EXPECT_FALSE(FinderSidebar::add(vault));
        FinderSidebar::remove(vault);
        EXPECT_EQ(fs::exists(bookmarks), exists);
        EXPECT_EQ(read(bookmarks), exists ? "\n" : "");
    }
}

TEST_F(FinderSidebarTest, AddPutsTheVaultAfterTheLastFavouriteOnce) {
    // The trailing blank line must stay last, because the vault goes after the last favourite, not
    // at the end of the file.
    write(bookmarks, "file:///home/ada/Documents\nsftp://nas/share NAS\n\n");
    ::chmod(bookmarks.c_str(), 0600);
    EXPECT_TRUE(FinderSidebar::add(vault));
    const std::string added =
        "file:///home/ada/Documents\nsftp://nas/share NAS\nfile:///home/ada/Pandrel Pandrel\n\n";
    EXPECT_EQ(read(bookmarks), added);
    EXPECT_TRUE(FinderSidebar::contains(vault));

    // A second add finds the vault already there, writes nothing and still returns true. The 0600
    // mode set before survives the first rewrite.
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_EQ(read(bookmarks), added);
    EXPECT_EQ(fs::status(bookmarks).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FinderSidebarTest, AddEndsALastLineThatHadNoLineBreak) {
    // The missing final newline is added before the vault line is appended.
    write(bookmarks, "file:///home/ada/Music Music");
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_EQ(read(bookmarks), "file:///home/ada/Music Music\nfile:///home/ada/Pandrel Pandrel\n");
}

TEST_F(FinderSidebarTest, RemoveTakesOutEveryMatchAndKeepsEveryOtherLine) {
    // The plain vault line and the one written with ./ and a trailing slash both match and are
    // removed. The comment line and the smb entry with the same last segment stay.
    write(bookmarks, "file:///home/ada/Pandrel Pandrel\n"
                     "# not a bookmark\n"
                     "file:///home/ada/Music\n"
                     "file:///home/ada/./Pandrel/ Vault again\n"
                     "smb://server/Pandrel\n");
    EXPECT_TRUE(FinderSidebar::contains(vault));
    FinderSidebar::remove(vault);
    EXPECT_EQ(read(bookmarks), "# not a bookmark\nfile:///home/ada/Music\nsmb://server/Pandrel\n");
    EXPECT_FALSE(FinderSidebar::contains(vault));
}

TEST_F(FinderSidebarTest, PathsMatchOnceDotsAreResolved) {
    struct Case {
        std::string bookmark, url;
        bool match;
    } cases[] = {
        {"file:///home/ada/Pandrel", "file:///home/ada/Pandrel", true},
        {"file:///home/ada/x/../Pandrel", "file:///home/ada/Pandrel", true},
        {"file:///home/ada/Pandrel", "file:///home/ada/./y/../Pandrel", true},
        {"file:///home/ada/Pandrel/", "file:///home/ada/Pandrel", true},
        {"file://localhost/home/ada/Pandrel", "file:///home/ada/Pandrel", true},
        {"file:///home/ada/My%20Vault", "file:///home/ada/My%20Vault/.", true},
        {"file:///home/ada/Pandrel/..", "file:///home/ada/Pandrel", false},
        {"file:///home/ada/pandrel", "file:///home/ada/Pandrel", false},
    };
    for (const auto& c : cases) {
        write(bookmarks, c.bookmark + " Vault\n");
        EXPECT_EQ(FinderSidebar::contains(*platform::URL::parse(c.url)), c.match)
            << c.bookmark << " vs " << c.url;
    }
}

TEST_F(FinderSidebarTest, EntriesThatResolveToNoLocalFolderNeverMatch) {
    // None of these names a local path: a different scheme, a remote host, plain text, a file
    // scheme without //, and an encoded NUL. add therefore appends the vault after all of them.
    const std::string kept = "sftp://host/home/ada/Pandrel\n"
                             "file://nas/home/ada/Pandrel\n"
                             "not a url at all\n"
                             "file:home/ada/Pandrel\n"
                             "file:///home/ada/Pan%00drel\n";
    write(bookmarks, kept);
    EXPECT_FALSE(FinderSidebar::contains(vault));
    FinderSidebar::remove(vault);
    EXPECT_EQ(read(bookmarks), kept);
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_EQ(read(bookmarks), kept + "file:///home/ada/Pandrel Pandrel\n");
}

TEST_F(FinderSidebarTest, AFileThatIsNotTextIsLeftAlone) {
    // Invalid UTF-8 and a NUL byte make the file count as not text, so even its vault line is
    // ignored and add returns false without writing.
    const std::string binary = std::string("file:///home/ada/Pandrel\n\xff\xfe oops\n") + '\0';
    write(bookmarks, binary);
    EXPECT_FALSE(FinderSidebar::contains(vault));
    EXPECT_FALSE(FinderSidebar::add(vault));
    FinderSidebar::remove(vault);
    EXPECT_EQ(read(bookmarks), binary);
}

TEST_F(FinderSidebarTest, ALinkedBookmarksFileStaysALink) {
    auto dotfiles = test::TestHome::root() / "data/dotfiles/bookmarks";
    write(dotfiles, "file:///home/ada/Music\n");
    fs::create_directories(bookmarks.parent_path());
    // bookmarks is a symlink to a file elsewhere. add writes through it to the target instead of
    // replacing the link.
    fs::create_symlink(dotfiles, bookmarks);
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_TRUE(fs::is_symlink(bookmarks));
    EXPECT_EQ(read(dotfiles), "file:///home/ada/Music\nfile:///home/ada/Pandrel Pandrel\n");
}

TEST_F(FinderSidebarTest, KdePlacesFollowAddAndRemoveAndKeepEverythingElse) {
    write(bookmarks, "file:///home/ada/Music\n");
    write(placesFile, places);

    // The new bookmark carries only href and title and goes right after the last bookmark element,
    // before the separator. The metadata, the comment and the device entry are kept byte for byte,
    // and remove restores the original exactly.
    EXPECT_TRUE(FinderSidebar::add(vault));
    auto added = read(placesFile);
    auto at = places.find("\n <separator>");
    EXPECT_EQ(added,
              places.substr(0, at) +
                  "\n <bookmark href=\"file:///home/ada/Pandrel\">\n  <title>Pandrel</title>\n </bookmark>" +
                  places.substr(at));
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_EQ(read(placesFile), added);

    FinderSidebar::remove(vault);
    EXPECT_EQ(read(placesFile), places);
    EXPECT_EQ(read(bookmarks), "file:///home/ada/Music\n");
}

TEST_F(FinderSidebarTest, KdePlacesLoseEveryMatchingBookmarkEvenWithoutAGtkEntry) {
    auto withVault = places;
    // The same vault entry, written with x/.. and a trailing slash, is inserted before the comment
    // and before the closing tag. remove takes out both and does not create the absent GTK file.
    const std::string entry =
        "\n <bookmark href=\"file:///home/ada/x/../Pandrel/\">\n  <title>Mine</title>\n </bookmark>";
    withVault.insert(withVault.find("\n <!--"), entry);
    withVault.insert(withVault.find("\n</xbel>"), entry);
    write(placesFile, withVault);
    FinderSidebar::remove(vault);
    EXPECT_EQ(read(placesFile), places);
    EXPECT_FALSE(fs::exists(bookmarks));
}

// Each file is a sidebar of its own: the vault is in the sidebar when either holds it, and goes
// into each that lacks it and has a favourite to follow.
TEST_F(FinderSidebarTest, EachFileIsASidebarOfItsOwn) {
    // none means no file, empty an empty file, favourites a list without the vault, and withVault
    // the same list with the vault in it.
    enum Content { none, empty, favourites, withVault };
    struct File {
        fs::path path;
        std::string favourites, withVault; // its text with favourites, and with the vault among them

        void put(Content content) const {
            // Removes the file first, so nothing is left over from the previous case.
            fs::remove(path);
            if (content != none)
                write(path, text(content));
        }
        void expect(Content content, const std::string& label) const {
            EXPECT_EQ(fs::exists(path), content != none) << label << ": " << path;
            EXPECT_EQ(read(path), text(content)) << label << ": " << path;
        }
        std::string text(Content content) const {
            return content == Content::favourites  ? favourites
                   : content == Content::withVault ? withVault
                                                   : std::string();
        }
    };
    const auto at = places.find("\n <separator>");
    const File gtk{bookmarks, "file:///home/ada/Music\n",
                   "file:///home/ada/Music\nfile:///home/ada/Pandrel Pandrel\n"};
    const File kde{
        placesFile, places,
        places.substr(0, at) +
            "\n <bookmark href=\"file:///home/ada/Pandrel\">\n  <title>Pandrel</title>\n </bookmark>" +
            places.substr(at)};

    // In "KDE with an empty GTK file", the empty GTK file has nothing to follow and stays empty
    // while KDE still takes the vault, so add is true. In "neither" no file exists to follow, so
    // add is false.
    struct Case {
        std::string name;
        Content gtkBefore, kdeBefore;
        bool contains, added;
        Content gtkAdded, kdeAdded;
    } cases[] = {
        {"GTK only", favourites, none, false, true, withVault, none},
        {"KDE only", none, favourites, false, true, none, withVault},
        {"both", favourites, favourites, false, true, withVault, withVault},
        {"KDE with an empty GTK file", empty, favourites, false, true, empty, withVault},
        {"neither", none, none, false, false, none, none},
        {"in GTK only", withVault, favourites, true, true, withVault, withVault},
        {"in KDE only", favourites, withVault, true, true, withVault, withVault},
    };
    // After remove, a file that held the vault is back to its favourites, and any other file is as
    // it was.
    auto removed = [](Content content) { return content == withVault ? favourites : content; };
    for (const auto& c : cases) {
        gtk.put(c.gtkBefore);
        kde.put(c.kdeBefore);
        EXPECT_EQ(FinderSidebar::contains(vault), c.contains) << c.name;
        EXPECT_EQ(FinderSidebar::add(vault), c.added) << c.name;
        gtk.expect(c.gtkAdded, c.name);
        kde.expect(c.kdeAdded, c.name);
        // After add, contains agrees with add's result: the vault is present exactly when some
        // file took it.
        EXPECT_EQ(FinderSidebar::contains(vault), c.added) << c.name;

        FinderSidebar::remove(vault);
        EXPECT_FALSE(FinderSidebar::contains(vault)) << c.name;
        gtk.expect(removed(c.gtkAdded), c.name);
        kde.expect(removed(c.kdeAdded), c.name);
    }
}

TEST_F(FinderSidebarTest, MissingOrBrokenKdePlacesAreNeverWritten) {
    write(bookmarks, "file:///home/ada/Music\n");
    // Without a places file, add succeeds through GTK alone and does not create one.
    EXPECT_TRUE(FinderSidebar::add(vault));
    EXPECT_FALSE(fs::exists(placesFile));

    const std::string broken =
        "<?xml version=\"1.0\"?>\n<xbel>\n <bookmark href=\"file:///home/ada/Pandrel\">\n";
    write(placesFile, broken);
    FinderSidebar::remove(vault);
    EXPECT_EQ(read(bookmarks), "file:///home/ada/Music\n");
    EXPECT_EQ(read(placesFile), broken);
}

} // namespace
} // namespace pandrel
