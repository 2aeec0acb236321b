#pragma once

#include "platform/fileprovider/FileProviderDomain.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fileproviderd {

// The domains the programs added, with the user's switch, kept in a small file so that they
// outlive the daemon. Each change is written (a temporary file renamed over the old one) before it
// counts: when the file cannot be written, the change throws FileProviderError cannotSynchronize and
// the list stays as it was.
class DomainList {
public:
    // Reads the list; a missing file is an empty list, and so is an unreadable one (logged).
    explicit DomainList(std::filesystem::path file);

    // $XDG_STATE_HOME/pandrel-fileproviderd/domains.json
    static std::filesystem::path defaultFile();
    // Whether a program may name a domain so: the mounts name files and folders after it.
    static bool isValidIdentifier(std::string_view identifier);

    const std::vector<FileProviderDomain>& domains() const { return domains_; }
    // The domain, or nullptr.
    const FileProviderDomain* find(std::string_view identifier) const;

    // Each returns whether the list changed.
    // A new domain is switched on; one already there takes the display name and keeps its switch.
    bool add(const std::string& identifier, const std::string& displayName);
    // Forgets the domain and its switch (nothing to do for an unknown one).
    bool remove(std::string_view identifier);
    // The user's switch; FileProviderError providerNotFound for an unknown domain.
    bool setEnabled(std::string_view identifier, bool enabled);

private:
    bool replace(std::vector<FileProviderDomain> next);

    std::filesystem::path file_;
    std::vector<FileProviderDomain> domains_;
};

} // namespace platform::fileproviderd
