#pragma once

#include "platform/fileprovider/FileProviderItemProtocol.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::fileproviderd {

// The kernel's name for an item of a mount: the row number in the item table. Numbers are never
// handed out twice, so an item keeps its number for its whole life and no number names two items.
using Inode = std::uint64_t;
inline constexpr Inode rootInode = 1;

// Where an item's contents are.
enum class LocalState : std::int64_t {
    onlineOnly = 0,       // on the service only
    downloaded = 1,       // the content store holds the service's contents
    beingWritten = 2,     // the content store holds contents a program is writing
    waitingForUpload = 3, // the content store holds contents the service does not have yet
};

inline bool isUnsynced(LocalState state) {
    return state == LocalState::beingWritten || state == LocalState::waitingForUpload;
}

// One known item of a domain, as the item table keeps it.
struct ItemRow {
    Inode inode = 0;
    std::optional<std::string> id; // none: an item that exists on this computer only
    Inode parent = 0;              // 0: its folder is not known yet
    std::string name;              // the name shown in its folder
    std::string itemName;          // the item's own name (differs for unsafe or duplicate names)
    bool folder = false;
    std::int64_t size = 0;
    std::optional<double> created; // Unix seconds
    std::optional<double> modified;
    FileProviderItemVersion version;
    // The content version the local contents started from (downloaded, or written over): an upload
    // of contents written here replaces the item's only while the service still has this version.
    // Empty when there are no local contents or their origin is unknown.
    std::string base;
    // A new file's create under way, from before its contents go up until its item's id is stored:
    // what the next try needs when an answer is lost, to find the item made instead of making
    // another, and to take it where the file is by then.
    struct Creation {
        std::string record; // the provider's record of the item it is making; empty: none under way
        std::string item;   // that item's identifier
        Inode parent = 0;   // the folder and name the item was asked for, which the file may have
        std::string name;   // left since (renamed or moved)

        bool underWay() const { return !record.empty(); }
        friend bool operator==(const Creation&, const Creation&) = default;
    };
    Creation creation;
    std::int64_t policy = 0;        // FileProviderContentPolicy
    std::int64_t capabilities = -1; // FileProviderItemCapabilities; -1: not given, everything allowed
    LocalState state = LocalState::onlineOnly;
    bool listed = false;   // a folder whose items have all been seen
    std::int64_t pass = 0; // the last full item pass that saw the item (ItemTable::beginPass)

    friend bool operator==(const ItemRow&, const ItemRow&) = default;
    bool isLocal() const { return !id.has_value(); }
    bool allows(FileProviderItemCapabilities capability) const {
        return capabilities < 0 ||
               (static_cast<std::uint64_t>(capabilities) & static_cast<std::uint64_t>(capability));
    }
};

// What the table takes from an item the provider handed over, read once.
struct ItemFields {
    std::string id;
    std::string parentId;
    std::string filename;
    bool folder = false;
    std::int64_t size = 0;
    std::optional<double> created;
    std::optional<double> modified;
    FileProviderItemVersion version;
    // False for a folder listing's items, whose versions are placeholders: they tell nothing of
    // the item's contents and never become a row's versions.
    bool versionKnown = true;
    // True for a change pass's items: what a folder holds comes through the change feed as well,
    // so a folder it brings needs no listing.
    bool folderComplete = false;
    std::int64_t policy = 0;
    std::int64_t capabilities = -1;

    static ItemFields from(const FileProviderItemProtocol& item);
};

} // namespace platform::fileproviderd
