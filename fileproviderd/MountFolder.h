#pragma once

#include "platform/fileprovider/FileProviderDomain.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::fileproviderd {

// The folder a domain's items appear in. Its name in the home folder comes from the domain, which
// other programs name; the folder is the user's, and one the mount made goes with the domain.
struct MountFolder {
    // The folder's name in the home folder: the domain's display name (its identifier when it has
    // none) as a file name, when a person sees it as a folder of its own: not hidden, not dots
    // alone (of any width), not blank, and not hidden or blank behind invisible characters, nor
    // holding bidirectional controls. Else the identifier's, when that is such a name; else none.
    static std::optional<std::string> nameFor(const FileProviderDomain& domain);

    // Makes `folder` ready for a mount: made private when missing, and then recorded in the
    // domain's state folder, so that it goes with the domain, also in a later run. Throws
    // std::runtime_error for a folder that is another user's, is no folder or holds files of its
    // own. A folder made for the domain elsewhere (it had another name) is removed when empty.
    static void prepare(const std::filesystem::path& folder, const std::filesystem::path& state);
    // Removes the folder made for the domain, once empty (unmounted), and its record.
    static void release(const std::filesystem::path& state);
};

} // namespace platform::fileproviderd
