/*
 * Edits one account's nodes in a mutable State. Each path first validates through the VaultQuery
 * base (ownership, liveness, kind, free name), then edits the node through state_.nodes.update and
 * stamps it with changed. Trash and purge recurse depth-first over every child. Sharing a folder
 * also records a link Transfer carrying the same slug, and trashing the folder erases that
 * Transfer again.
 */
#include "devservice/Vault.h"

#include "devservice/HttpError.h"
#include "devservice/Names.h"
#include "devservice/Random.h"

namespace pandrel::devservice {

namespace {

// share adds this to a link's createdAt: 10 × 365 × 86,400 × 1,000 = 315,360,000,000.
constexpr Millis linkLifetime = 10LL * 365 * 86400 * 1000;

} // namespace

// The base keeps a const view of the same State for queries; state_ here keeps the mutable one for
// edits.
Vault::Vault(State& state, std::string accountId) : VaultQuery(state, std::move(accountId)), state_(state) {}

void Vault::changed(Node& node) {
    ++node.metadataVersion;
    // The seq comes from the State-wide counter, so each change gets a number after every earlier
    // one.
    node.seq = state_.nextSeq();
}

void Vault::requireFreeName(const std::optional<std::string>& parent, const std::string& name,
                            const std::string& except) const {
    Names::check(name);
    const Node* taken = named(parent, name);
    // rename and move pass the item's own id as except, so the item finding its own name is not a
    // conflict.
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
    state_.nodes.add(node);
    // The stored node is returned rather than the local copy, so the reference stays valid after
    // this function returns.
    return *state_.nodes.find(node.id);
}

const Node& Vault::rename(const std::string& id, const char* kind, const std::string& name) {
    const Node& node = live(id, kind);
    // Keeping the same name is a no-op: the versions and seq stay as they were, and no name check
    // runs.
    if (node.name == name)
        return node;
    requireFreeName(node.parentId, name, id);
    return state_.nodes.update(id, [&](Node& changing) {
        changing.name = name;
        changed(changing);
    });
}

const Node& Vault::move(const std::string& id, const char* kind, const std::optional<std::string>& parent) {
    const Node& node = live(id, kind);
    requireFolder(parent);
    // A move onto the current parent changes nothing, but it only returns after the target has
    // been checked as a live folder.
    if (node.parentId == parent)
        return node;
    // within walks up from the target. If that walk reaches id, the folder would become its own
    // ancestor; for example, moving A into A/B meets A on the walk up from B.
    if (node.isFolder() && within(parent, id))
        throw HttpError::badRequest("a folder cannot move into itself");
    requireFreeName(parent, node.name, id);
    return state_.nodes.update(id, [&](Node& changing) {
        changing.parentId = parent;
        changed(changing);
    });
}

std::vector<std::string> Vault::remove(const std::string& id, const char* kind) {
    const Node& node = any(id);
    // any also returns trashed nodes, so the kind is checked here; a wrong kind answers the same
    // 404 as an unknown id.
    if (node.kind != kind)
        throw HttpError::notFound(std::string("no such ") + kind);
    std::vector<std::string> files;
    // Deletion takes two steps: the first call trashes the item, and a call on an already trashed
    // item purges it.
    if (node.trashed)
        purge(id, files);
    else
        trash(id);
    return files;
}

std::vector<std::string> Vault::childIds(const std::string& id) const {
    std::vector<std::string> ids;
    for (const Node* child : state_.nodes.children(accountId(), id))
        ids.push_back(child->id);
    return ids;
}

void Vault::trash(const std::string& id) {
    // Children go first. Already trashed children are skipped so their versions and seq are not
    // bumped a second time.
    for (const std::string& child : childIds(id))
        if (!state_.nodes.find(child)->trashed)
            trash(child);
    bool linked = false;
    state_.nodes.update(id, [&](Node& node) {
        node.trashed = true;
        // The slug is read before it is cleared, because it tells whether a link Transfer exists
        // to erase.
        linked = !node.shareSlug.empty();
        node.shareSlug.clear();
        changed(node);
    });
    // The folder's public link goes with it.
    if (linked)
        state_.transfers.eraseIf([&](const Transfer& transfer) { return transfer.folderId == id; });
}

void Vault::purge(const std::string& id, std::vector<std::string>& files) {
    // Descendants are removed before their parent, whether they are live or trashed.
    for (const std::string& child : childIds(id))
        purge(child, files);
    // Only files add ids, since only they have stored contents for the caller to delete.
    if (!state_.nodes.find(id)->isFolder())
        files.push_back(id);
    state_.nodes.remove(id, state_.nextSeq());
}

const Node& Vault::share(const std::string& id) {
    // Sharing a folder that is already shared returns it unchanged, so no second link Transfer is
    // made.
    if (const Node& shared = live(id, "folder"); !shared.shareSlug.empty())
        return shared;
    const Node& folder = state_.nodes.update(id, [&](Node& node) {
        node.shareSlug = Random::slug(12);
        changed(node);
    });
    // The link has a folderId and no files, so Usage skips it and Wire::transfer marks it as a
    // vault link.
    Transfer link{.id = Random::hex(16), .accountId = accountId(), .title = folder.name};
    link.status = "active";
    link.linkSlug = folder.shareSlug;
    link.folderId = folder.id;
    link.createdAt = Clock::now();
    link.expiresAt = link.createdAt + linkLifetime;
    state_.transfers.put(link);
    return folder;
}

const Node& Vault::addFile(const std::string& id, const std::optional<std::string>& parent,
                           const std::string& name, const std::string& type, std::int64_t size) {
    // The id comes from the caller. Uploads pass the id under which the contents were already
    // kept.
    Node node{.id = id, .accountId = accountId(), .kind = "file", .parentId = parent, .name = name};
    node.mimeType = type;
    node.size = size;
    node.contentVersion = 1;
    node.createdAt = node.modifiedAt = Clock::now();
    node.seq = state_.nextSeq();
    state_.nodes.add(node);
    return *state_.nodes.find(id);
}

const Node& Vault::replaceContents(const std::string& id, const std::string& type, std::int64_t size) {
    return state_.nodes.update(id, [&](Node& node) {
        node.mimeType = type;
        node.size = size;
        // Unlike rename and move, new contents also update modifiedAt.
        node.modifiedAt = Clock::now();
        ++node.contentVersion;
        changed(node);
    });
}

} // namespace pandrel::devservice
