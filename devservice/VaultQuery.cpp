#include "devservice/VaultQuery.h"

#include "devservice/HttpError.h"

#include <algorithm>
#include <tuple>

namespace pandrel::devservice {

VaultQuery::VaultQuery(const State& state, std::string accountId)
    : state_(state), accountId_(std::move(accountId)) {}

const Node& VaultQuery::any(const std::string& id) const {
    auto found = state_.nodes.find(id);
    if (found == state_.nodes.end() || found->second.accountId != accountId_)
        throw HttpError::notFound("no such item");
    return found->second;
}

const Node& VaultQuery::live(const std::string& id, const char* kind) const {
    auto found = state_.nodes.find(id);
    if (found == state_.nodes.end() || found->second.accountId != accountId_ || found->second.trashed ||
        found->second.kind != kind)
        throw HttpError::notFound(std::string("no such ") + kind);
    return found->second;
}

void VaultQuery::requireFolder(const std::optional<std::string>& parent) const {
    if (parent)
        live(*parent, "folder");
}

template <class Keep>
std::vector<const Node*> VaultQuery::select(Keep keep) const {
    std::vector<const Node*> result;
    for (const auto& [id, node] : state_.nodes)
        if (node.accountId == accountId_ && !node.trashed && keep(node))
            result.push_back(&node);
    std::sort(result.begin(), result.end(), [](const Node* a, const Node* b) {
        return std::tie(a->createdAt, a->id) < std::tie(b->createdAt, b->id);
    });
    return result;
}

std::vector<const Node*> VaultQuery::children(const std::optional<std::string>& parent,
                                              const char* kind) const {
    return select([&](const Node& node) { return node.kind == kind && node.parentId == parent; });
}

std::vector<const Node*> VaultQuery::every(const char* kind) const {
    return select([&](const Node& node) { return node.kind == kind; });
}

const Node* VaultQuery::named(const std::optional<std::string>& parent, const std::string& name) const {
    for (const auto& [id, node] : state_.nodes)
        if (node.accountId == accountId_ && !node.trashed && node.parentId == parent && node.name == name)
            return &node;
    return nullptr;
}

bool VaultQuery::within(const std::optional<std::string>& folder, const std::string& ancestor) const {
    // Moves never make a cycle, so the walk ends at the top level.
    for (auto at = folder; at;) {
        if (*at == ancestor)
            return true;
        auto found = state_.nodes.find(*at);
        at = found == state_.nodes.end() ? std::nullopt : found->second.parentId;
    }
    return false;
}

} // namespace pandrel::devservice
