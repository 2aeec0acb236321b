#pragma once

#include "devservice/State.h"

#include <optional>
#include <string>
#include <vector>

namespace pandrel::devservice {

// Looks at one account's vault. Anything that is not the account's answers 404, as an unknown id does.
class VaultQuery {
public:
    VaultQuery(const State& state, std::string accountId);

    const Node& any(const std::string& id) const; // live or trashed
    const Node& live(const std::string& id, const char* kind) const;
    // Checks that a parent, when given, is a live folder.
    void requireFolder(const std::optional<std::string>& parent) const;
    // Live items of a kind under a parent (absent: the top level), oldest first.
    std::vector<const Node*> children(const std::optional<std::string>& parent, const char* kind) const;
    std::vector<const Node*> folders() const; // every live one, oldest first
    const Node* named(const std::optional<std::string>& parent, const std::string& name) const;
    // Whether folder is, or lies below, the folder ancestor.
    bool within(const std::optional<std::string>& folder, const std::string& ancestor) const;

protected:
    const std::string& accountId() const { return accountId_; }

private:
    const State& state_;
    std::string accountId_;
};

} // namespace pandrel::devservice
