#pragma once

#include "kit/client/TovikAPI.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/VaultItem.h"

#include <optional>
#include <string>

namespace pandrel {

// What identifies a file the service is making, kept by the system while the create that makes it
// has not answered: the vault upload that makes it, the id the service announced for the file, and
// the name and folder (none: the top) it is made under. With it, a create tried again after its
// answer was lost finds the file made before instead of making another.
struct CreationRecord {
    std::string upload;
    std::string file;
    std::string name;
    std::optional<std::string> folder;

    // The record of the upload the service just opened into `folder`.
    static CreationRecord of(const tovik::CreatedUpload& opened, const std::optional<std::string>& folder);
    // Its text form, which the system keeps.
    std::string text() const;
    // nullopt for a text that is no record.
    static std::optional<CreationRecord> read(const std::string& text);

    // Whether the service has a file of the announced id already (in the trash too). A file an
    // upload makes exists only once the upload completes, so before that the id of a new file
    // names nothing: asked right after the opening, before anything is sent, this tells an upload
    // that may go over the file of its name whether it does.
    bool fileExists(const tovik::TovikAPI& api) const;

    // The file as the service holds it when the earlier try made it, or made it now by completing
    // its upload (whose contents were all sent); nullopt when it was never made, is in the trash, or
    // is not where it was made nor at `name` in `folder` (where the system asks for it now, and
    // where an earlier try may have taken it), and a new one must be made. The system takes no
    // record of an id it knew when the upload opened, so the file found is the one that upload
    // made, not one that was there before. Throws what the service's calls throw when that cannot
    // be told.
    std::optional<tovik::VaultItem> madeFile(const tovik::TovikAPI& api, const std::string& asName,
                                             const std::optional<std::string>& inFolder) const;
};

} // namespace pandrel
