#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovik {

// The sharing state of vault folders, kept in the shared suite so both programs see it: under
// "share.state" a short tag per shared folder ("c" and the collaborator count, then "l" when a share
// link is live: "c3", "c12l", "l"), and under "share.dirty" the folders whose tag changed since the
// list was last taken. A folder without a tag is not shared. Nothing here fails: a stored value of
// the wrong shape reads as empty.
struct FolderSharing {
    // The tag of a folder record's two sharing fields; empty when the folder is not shared.
    static std::string tag(std::optional<std::int64_t> collaboratorCount, std::optional<bool> hasActiveLink);

    // The stored tag of a folder; empty when it has none.
    static std::string tag(const std::string& folderID);
    // The count after a leading "c"; 0 when there is none or it does not fit 64 bits.
    static std::int64_t collaborators(const std::string& folderID);
    static bool hasLink(const std::string& folderID);

    // Recomputes the tags of `folders` (records with `id`, `collaboratorCount` and `hasActiveLink`),
    // in order, the later of two with one id winning. With `complete` the list is every folder and
    // the tags of folders missing from it are dropped; otherwise only the listed folders change.
    // Writes "share.state" only when a tag changed, adds the changed folders to "share.dirty" when
    // `markChanged`, and returns them, in no particular order.
    template <class Folders>
    static std::vector<std::string> update(const Folders& folders, bool complete, bool markChanged);

    // The changed folders in stored (ascending) order; the key is removed after it is read.
    static std::vector<std::string> takeChanged();
    static void clear();

private:
    using Tags = std::vector<std::pair<std::string, std::string>>; // folder id, tag
    static std::vector<std::string> store(const Tags& tags, bool complete, bool markChanged);
};

template <class Folders>
std::vector<std::string> FolderSharing::update(const Folders& folders, bool complete, bool markChanged) {
    Tags tags;
    for (const auto& folder : folders)
        tags.emplace_back(folder.id, tag(folder.collaboratorCount, folder.hasActiveLink));
    return store(tags, complete, markChanged);
}

} // namespace tovik
