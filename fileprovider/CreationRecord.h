#pragma once

#include "kit/client/TovikAPI.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/VaultItem.h"

#include <optional>
#include <string>

namespace pandrel {

// What identifies a file the service is making, kept by the system while the create that makes it
// has not answered: the vault upload that makes it, and the id the service announced for the file.
// With it, a create tried again after its answer was lost finds the file made before instead of
// making another.
struct CreationRecord {
    std::string upload;
    std::string file;

    // The record of the upload the service just opened; its text form is what the system keeps.
    static std::string of(const tovik::CreatedUpload& opened);
    // nullopt for a text that is no record.
    static std::optional<CreationRecord> read(const std::string& text);

    // The file as the service holds it when the earlier try made it, or made it now by completing
    // its upload (whose contents were all sent); nullopt when it was never made, or is in the trash,
    // and must be made anew. Throws what the service's calls throw when that cannot be told.
    std::optional<tovik::VaultItem> madeFile(const tovik::TovikAPI& api) const;
};

} // namespace pandrel
