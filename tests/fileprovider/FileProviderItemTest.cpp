/*
 * Checks how FileProviderItem presents a vault record to the system: identity, dates, sizes,
 * content type and capabilities. Its version and content policy also depend on the stored sync
 * selection and the folder sharing tags. The fixture writes that stored state through select and
 * share before each case, and one test shows the item reads it again at each call rather than at
 * construction. RootItem is checked the same way, with its version mark taken from whether the
 * root is kept, partial or neither.
 */
#include "fileprovider/FileProviderItem.h"

#include "fileprovider/RootItem.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SyncPrefs.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

using platform::FileProviderContentPolicy;
using platform::FileProviderItemVersion;
using platform::UTType;

struct Sharing {
    std::string id;
    std::optional<std::int64_t> collaboratorCount;
    std::optional<bool> hasActiveLink;
};

// A folder record with name Docs, a record size of 10, an empty content version and the given
// metadata version.
tovik::VaultItem folder(std::string id, std::string metadataVersion = "7") {
    return {"folder",     std::move(id), std::nullopt, "Docs",
            10,           std::nullopt,  "",           std::move(metadataVersion),
            std::nullopt, std::nullopt,  false};
}

// A file record with id X, size 42, content version c1, metadata version 3, created at 100 and
// modified at 200; an empty parent means a top-level file.
tovik::VaultItem file(std::optional<std::string> parent, std::string name = "a.txt",
                      std::optional<std::string> mimeType = std::nullopt) {
    return {"file", "X", std::move(parent),   std::move(name),     42,   std::move(mimeType),
            "c1",   "3", platform::Date{100}, platform::Date{200}, false};
}

class FileProviderItemTest : public test::FreshHome {
protected:
    // Stores which folders are kept and which are partial, as the items read them.
    static void select(tovik::SyncSelection::IDs kept, tovik::SyncSelection::IDs partial) {
        tovik::SyncPrefs::save({std::move(kept), std::move(partial)});
    }
    // Stores sharing rows; a folder's tag is built from its collaborator count and active link.
    static void share(const std::vector<Sharing>& folders) {
        tovik::FolderSharing::update(folders, true, false);
    }
};

// Worked from the cases: a folder's metadata version 7 gains k when the folder is kept, then s,
// then its sharing tag, so two collaborators and a link give 7ksc2l. A file's 3 gains k only when
// its parent, or root for a top-level file, is partial, and eager policy goes with that k. Shared
// needs collaborators, since a link alone leaves it false. A file ignores a tag stored under its
// own id.
TEST_F(FileProviderItemTest, VersionPolicyAndSharingFollowTheStoredSelectionAndTags) {
    struct Case {
        std::string name;
        tovik::VaultItem item;
        tovik::SyncSelection selection;
        std::vector<Sharing> sharing;
        std::string metadataVersion;
        FileProviderContentPolicy policy;
        bool shared;
    };
    const auto eager = FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded;
    const auto inherited = FileProviderContentPolicy::inherited;
    const std::vector<Case> cases = {
        {"kept shared folder", folder("F"), {{"F"}, {}}, {{"F", 2, true}}, "7ksc2l", eager, true},
        {"plain folder", folder("F"), {}, {}, "7s", inherited, false},
        {"folder partial only", folder("F"), {{}, {"F"}}, {}, "7s", inherited, false},
        {"folder below a kept one", folder("F"), {{"P"}, {}}, {}, "7s", inherited, false},
        {"link without collaborators", folder("F"), {}, {{"F", 0, true}}, "7sl", inherited, false},
        {"file in a partial folder", file("P"), {{}, {"P"}}, {}, "3k", eager, false},
        {"file in a kept folder", file("P"), {{"P"}, {}}, {}, "3", inherited, false},
        {"file at the top, root partial", file(std::nullopt), {{}, {"root"}}, {}, "3k", eager, false},
        {"file at the top, root kept", file(std::nullopt), {{"root"}, {}}, {}, "3", inherited, false},
        {"file whose id has a tag", file("P"), {}, {{"X", 3, false}}, "3", inherited, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection.kept, c.selection.partial);
        share(c.sharing);
        FileProviderItem item(c.item);
        EXPECT_EQ(item.itemVersion(), (FileProviderItemVersion{c.item.contentVersion, c.metadataVersion}));
        EXPECT_EQ(item.contentPolicy(), c.policy);
        EXPECT_EQ(item.isShared(), c.shared);
        EXPECT_EQ(item.isSharedByCurrentUser(), c.shared);
    }
}

// The item is built before the selection and sharing change, yet its version and shared state
// follow the later stored values.
TEST_F(FileProviderItemTest, ReadsTheSuiteAtEachRead) {
    FileProviderItem item(folder("F"));
    EXPECT_EQ(item.itemVersion()->metadataVersion, "7s");
    select({"F"}, {});
    share({{"F", 1, false}});
    EXPECT_EQ(item.itemVersion()->metadataVersion, "7ksc1");
    EXPECT_EQ(item.isShared(), true);
}

// The root's version has an empty content part and a mark: k when root is kept, p when it is only
// partial, o otherwise. Only k downloads eagerly.
TEST_F(FileProviderItemTest, RootVersionAndPolicyByTheRootsKeepState) {
    struct Case {
        tovik::SyncSelection selection;
        std::string mark;
        FileProviderContentPolicy policy;
    };
    const std::vector<Case> cases = {
        {{{"root"}, {}}, "k", FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded},
        {{{"A"}, {"root"}}, "p", FileProviderContentPolicy::downloadLazily},
        {{{"A"}, {}}, "o", FileProviderContentPolicy::downloadLazily},
    };
    // One root object serves every case, so its answers must come from the stored selection at
    // each call.
    RootItem root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        select(c.selection.kept, c.selection.partial);
        EXPECT_EQ(root.itemVersion(), (FileProviderItemVersion{"", c.mark}));
        EXPECT_EQ(root.contentPolicy(), c.policy);
    }
    EXPECT_EQ(root.itemIdentifier(), platform::FileProviderRootContainerItemIdentifier);
    // The root names itself as its own parent.
    EXPECT_EQ(root.parentItemIdentifier(), platform::FileProviderRootContainerItemIdentifier);
    EXPECT_EQ(root.filename(), "Pandrel");
    EXPECT_EQ(root.contentType(), UTType::folder());
    EXPECT_EQ(root.capabilities(), platform::FileProviderItemCapabilities(3));
}

// A known MIME type wins and is lower-cased. An unknown or non-data type falls back to the name's
// last extension, and a missing or unknown extension gives application/octet-stream.
TEST_F(FileProviderItemTest, ContentTypeByMIMETypeThenExtensionThenData) {
    struct Case {
        tovik::VaultItem item;
        std::string type;
    };
    const std::vector<Case> cases = {
        {folder("F"), "inode/directory"},
        {file("P", "scan.txt", "application/pdf"), "application/pdf"},
        {file("P", "scan.txt", "Application/PDF"), "application/pdf"},
        {file("P", "notes.txt"), "text/plain"},
        {file("P", "photo.png", "application/x-no-such-type"), "image/png"},
        {file("P", "report.pdf", "inode/directory"), "application/pdf"}, // not data: falls through
        {file("P", "archive.tar.gz"), "application/gzip"}, // the extension is what follows the last dot
        {file("P", "README"), "application/octet-stream"},
        {file("P", "blob.zzqq"), "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.name + " " + c.item.mimeType.value_or("-"));
        EXPECT_EQ(FileProviderItem(c.item).contentType()->identifier(), c.type);
    }
}

// A null parent maps to the root container, and an explicit parent id passes through unchanged.
TEST_F(FileProviderItemTest, IdentityCapabilitiesSizesAndDates) {
    FileProviderItem top(file(std::nullopt));
    EXPECT_EQ(top.itemIdentifier(), "X");
    EXPECT_EQ(top.parentItemIdentifier(), platform::FileProviderRootContainerItemIdentifier);
    EXPECT_EQ(top.filename(), "a.txt");
    EXPECT_EQ(top.documentSize(), 42);
    EXPECT_EQ(top.creationDate(), platform::Date{100});
    EXPECT_EQ(top.contentModificationDate(), platform::Date{200});
    EXPECT_EQ(FileProviderItem(file("P")).parentItemIdentifier(), "P");

    FileProviderItem dir(folder("F"));
    // Folders report no size or dates, although the record has them; folders and files get the
    // same capabilities.
    EXPECT_EQ(dir.documentSize(), std::nullopt); // even though the record carries a size
    EXPECT_EQ(dir.creationDate(), std::nullopt);
    EXPECT_EQ(dir.contentModificationDate(), std::nullopt);
    EXPECT_EQ(dir.capabilities(), platform::FileProviderItemCapabilities(47));
    EXPECT_EQ(top.capabilities(), platform::FileProviderItemCapabilities(47));
}

} // namespace
} // namespace pandrel
