/*
 * Read-only lookups and checks over one account's nodes in a const State. Read routes use it
 * directly, and Vault uses it as its base. Every lookup filters by account id, and live, children
 * and folders also drop trashed nodes.
 */
#include "devservice/VaultQuery.h"

#include "devservice/HttpError.h"

namespace pandrel::devservice {

VaultQuery::VaultQuery(const State& state, std::string accountId)
    : state_(state), accountId_(std::move(accountId)) {}

const Node& VaultQuery::any(const std::string& id) const {
    const Node* node = state_.nodes.find(id);
    if (!node || node->accountId != accountId_)
        throw HttpError::notFound("no such item");
    return *node;
}

const Node& VaultQuery::live(const std::string& id, const char* kind) const {
    const Node* node = state_.nodes.find(id);
    // A foreign, trashed, wrong-kind or unknown id all get the same 404, so a caller cannot tell
    // them apart.
    if (!node || node->accountId != accountId_ || node->trashed || node->kind != kind)
        throw HttpError::notFound(std::string("no such ") + kind);
    return *node;
}

void VaultQuery::requireFolder(const std::optional<std::string>& parent) const {
    // An absent parent means the top level, which needs no check.
    if (parent)
        live(*parent, "folder");
}

std::vector<const Node*> VaultQuery::children(const std::optional<std::string>& parent,
                                              const char* kind) const {
    std::vector<const Node*> result;
    for (const Node* node : state_.nodes.children(accountId_, parent))
        if (!node->trashed && node->kind == kind)
            result.push_back(node);
    return result;
}

std::vector<const Node*> VaultQuery::folders() const {
    std::vector<const Node*> result;
    for (const Node* node : state_.nodes.folders(accountId_))
        if (!node->trashed)
            result.push_back(node);
    return result;
}

const Node* VaultQuery::named(const std::optional<std::string>& parent, const std::string& name) const {
    return state_.nodes.named(accountId_, parent, name);
}

bool VaultQuery::within(const std::optional<std::string>& folder, const std::string& ancestor) const {
    // Moves never make a cycle, so the walk ends at the top level.
    for (auto at = folder; at;) {
        if (*at == ancestor)
            return true;
        const Node* node = state_.nodes.find(*at);
        // A node that cannot be found ends the walk, as if the top level had been reached.
        at = node ? node->parentId : std::nullopt;
    }
    return false;
}

} // namespace pandrel::devservice
