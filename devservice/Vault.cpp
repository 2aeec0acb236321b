#include "devservice/Vault.h"

#include "devservice/HttpError.h"
#include "devservice/Names.h"
#include "devservice/Random.h"

namespace pandrel::devservice {

namespace {

constexpr Millis linkLifetime = 10LL * 365 * 86400 * 1000;

} // namespace

Vault::Vault(State& state, std::string accountId) : VaultQuery(state, std::move(accountId)), state_(state) {}

Node& Vault::mutableNode(const std::string& id) {
    return state_.nodes.at(id);
}

void Vault::changed(Node& node) {
    ++node.metadataVersion;
    node.seq = state_.nextSeq();
}

void Vault::requireFreeName(const std::optional<std::string>& parent, const std::string& name,
                            const std::string& except) const {
    Names::check(name);
    const Node* taken = named(parent, name);
    if (taken && taken->id != except)
        throw HttpError::conflict("\"" + name + "\" already exists in this folder");
}

const Node& Vault::createFolder(const std::string& name, const std::optional<std::string>& parent) {
    requireFolder(parent);
    requireFreeName(parent, name);
    Node node{
        .id = Random::hex(16), .accountId = accountId(), .kind = "folder", .parentId = parent, .name = name};
    node.createdAt = node.modifiedAt = Clock::now();
    node.seq = state_.nextSeq();
    return state_.nodes[node.id] = node;
}

const Node& Vault::rename(const std::string& id, const char* kind, const std::string& name) {
    const Node& node = live(id, kind);
    if (node.name == name)
        return node;
    requireFreeName(node.parentId, name, id);
    Node& changing = mutableNode(id);
    changing.name = name;
    changed(changing);
    return changing;
}

const Node& Vault::move(const std::string& id, const char* kind, const std::optional<std::string>& parent) {
    const Node& node = live(id, kind);
    requireFolder(parent);
    if (node.parentId == parent)
        return node;
    if (node.isFolder() && within(parent, id))
        throw HttpError::badRequest("a folder cannot move into itself");
    requireFreeName(parent, node.name, id);
    Node& changing = mutableNode(id);
    changing.parentId = parent;
    changed(changing);
    return changing;
}

std::vector<std::string> Vault::remove(const std::string& id, const char* kind) {
    const Node& node = any(id);
    if (node.kind != kind)
        throw HttpError::notFound(std::string("no such ") + kind);
    std::vector<std::string> files;
    if (node.trashed)
        purge(node, files);
    else
        trash(mutableNode(id));
    return files;
}

void Vault::trash(Node& node) {
    for (auto& [id, child] : state_.nodes)
        if (child.parentId == node.id && !child.trashed)
            trash(child);
    node.trashed = true;
    dropLink(node);
    changed(node);
}

void Vault::purge(const Node& node, std::vector<std::string>& files) {
    const std::string id = node.id;
    std::vector<std::string> children;
    for (const auto& [childId, child] : state_.nodes)
        if (child.parentId == id)
            children.push_back(childId);
    for (const std::string& child : children)
        purge(state_.nodes.at(child), files);
    if (!node.isFolder())
        files.push_back(id);
    state_.tombstones.push_back({state_.nextSeq(), node.accountId, node.kind, id});
    state_.nodes.erase(id);
}

void Vault::dropLink(Node& folder) {
    if (folder.shareSlug.empty())
        return;
    folder.shareSlug.clear();
    std::erase_if(state_.transfers, [&](const auto& entry) { return entry.second.folderId == folder.id; });
}

const Node& Vault::share(const std::string& id) {
    live(id, "folder");
    Node& folder = mutableNode(id);
    if (!folder.shareSlug.empty())
        return folder;
    folder.shareSlug = Random::slug(12);
    changed(folder);
    Transfer link{.id = Random::hex(16), .accountId = accountId(), .title = folder.name};
    link.status = "active";
    link.linkSlug = folder.shareSlug;
    link.folderId = folder.id;
    link.createdAt = Clock::now();
    link.expiresAt = link.createdAt + linkLifetime;
    state_.transfers[link.id] = link;
    return folder;
}

const Node& Vault::addFile(const std::string& id, const std::optional<std::string>& parent,
                           const std::string& name, const std::string& type, std::int64_t size) {
    Node node{.id = id, .accountId = accountId(), .kind = "file", .parentId = parent, .name = name};
    node.mimeType = type;
    node.size = size;
    node.contentVersion = 1;
    node.createdAt = node.modifiedAt = Clock::now();
    node.seq = state_.nextSeq();
    return state_.nodes[id] = node;
}

const Node& Vault::replaceContents(const std::string& id, const std::string& type, std::int64_t size) {
    Node& node = mutableNode(id);
    node.mimeType = type;
    node.size = size;
    node.modifiedAt = Clock::now();
    ++node.contentVersion;
    changed(node);
    return node;
}

} // namespace pandrel::devservice
