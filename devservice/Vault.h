#pragma once

#include "devservice/VaultQuery.h"

namespace pandrel::devservice {

// Changes one account's vault. Every change of an item moves it to the head of the change feed and
// gives it a new metadata version; new contents also give it a new content version.
class Vault : public VaultQuery {
public:
    Vault(State& state, std::string accountId);

    // Refuses with 409 when a live item of the folder already has the name.
    void requireFreeName(const std::optional<std::string>& parent, const std::string& name,
                         const std::string& except = "") const;

    const Node& createFolder(const std::string& name, const std::optional<std::string>& parent);
    const Node& rename(const std::string& id, const char* kind, const std::string& name);
    const Node& move(const std::string& id, const char* kind, const std::optional<std::string>& parent);
    // Moves a live item and everything below it to the trash; removes a trashed one for good.
    // Returns the ids of the files removed for good, whose contents can go.
    std::vector<std::string> remove(const std::string& id, const char* kind);
    // The folder's public link, made on first use.
    const Node& share(const std::string& id);

    const Node& addFile(const std::string& id, const std::optional<std::string>& parent,
                        const std::string& name, const std::string& type, std::int64_t size);
    const Node& replaceContents(const std::string& id, const std::string& type, std::int64_t size);

private:
    void changed(Node& node);
    std::vector<std::string> childIds(const std::string& id) const; // live and trashed
    void trash(const std::string& id);
    void purge(const std::string& id, std::vector<std::string>& files);

    State& state_;
};

} // namespace pandrel::devservice
