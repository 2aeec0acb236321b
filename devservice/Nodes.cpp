/*
 * Holds every node by id and keeps several indexes over them in step: children per account and
 * parent, folders per account, the feed by sequence number, live names and live file totals. add
 * and remove update the node and all its indexes together, and record each id they touch.
 * Tombstones record removals per account by sequence number. drain hands every recorded id and
 * tombstone key to callbacks with its current value, or null when it is gone, and then forgets
 * them. A root-level item is indexed under the empty parent.
 */
#include "devservice/Nodes.h"

namespace pandrel::devservice {
namespace {

template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const typename Map::key_type& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

const Node* Nodes::find(const std::string& id) const {
    return lookup(nodes_, id);
}

void Nodes::add(const Node& node) {
    // The indexes are built from the stored copy, not the argument, and the id is recorded for
    // drain.
    index(nodes_[node.id] = node);
    changed_.insert(node.id);
}

void Nodes::remove(const std::string& id, std::int64_t seq) {
    // at throws std::out_of_range for an unknown id; the tombstone and unindex both read node, so
    // they must come before the erase.
    const Node& node = nodes_.at(id);
    addTombstone({seq, node.accountId, node.kind, id});
    unindex(node);
    nodes_.erase(id);
    changed_.insert(id);
}

void Nodes::addTombstone(const Tombstone& tombstone) {
    tombstones_[tombstone.accountId][tombstone.seq] = tombstone;
    changedTombstones_.insert({tombstone.accountId, tombstone.seq});
}

void Nodes::clearTombstones() {
    // Each cleared tombstone is recorded first, so drain reports every one of them as gone.
    for (const auto& [account, gone] : tombstones_)
        for (const auto& [seq, tombstone] : gone)
            changedTombstones_.insert({account, seq});
    tombstones_.clear();
}

void Nodes::index(const Node& node) {
    const Age age{node.createdAt, node.id};
    // Children are ordered by creation time, then by id, and root items sit under the parent "".
    children_[{node.accountId, node.parentId.value_or("")}].insert(age);
    if (node.isFolder())
        folders_[node.accountId].insert(age);
    feed_[node.accountId][node.seq] = node.id;
    // Trashed nodes stay in children, folders and feed, but named does not find them and they do
    // not count in totals.
    if (node.trashed)
        return;
    names_.insert({node.accountId, node.parentId.value_or(""), node.name, node.id});
    if (!node.isFolder()) {
        Totals& totals = totals_[node.accountId];
        totals.bytes += node.size;
        ++totals.files;
    }
}

void Nodes::unindex(const Node& node) {
    // Entries are found by the node's current fields, so this must see the same values that index
    // saw.
    const Age age{node.createdAt, node.id};
    const Folder folder{node.accountId, node.parentId.value_or("")};
    // A children set that is left empty is dropped from the map.
    if (auto found = children_.find(folder);
        found != children_.end() && found->second.erase(age) && found->second.empty())
        children_.erase(found);
    if (node.isFolder())
        folders_[node.accountId].erase(age);
    feed_[node.accountId].erase(node.seq);
    if (node.trashed)
        return;
    names_.erase({node.accountId, node.parentId.value_or(""), node.name, node.id});
    if (!node.isFolder()) {
        Totals& totals = totals_[node.accountId];
        totals.bytes -= node.size;
        --totals.files;
    }
}

std::vector<const Node*> Nodes::resolve(const std::set<Age>* ages) const {
    std::vector<const Node*> result;
    if (ages)
        for (const auto& [created, id] : *ages)
            result.push_back(&nodes_.at(id));
    return result;
}

std::vector<const Node*> Nodes::children(const std::string& account,
                                         const std::optional<std::string>& parent) const {
    return resolve(lookup(children_, {account, parent.value_or("")}));
}

std::vector<const Node*> Nodes::folders(const std::string& account) const {
    return resolve(lookup(folders_, account));
}

const Node* Nodes::named(const std::string& account, const std::optional<std::string>& parent,
                         const std::string& name) const {
    const std::string folder = parent.value_or("");
    // An empty id sorts before every id, so lower_bound lands on the first entry with this
    // account, folder and name; when there are several, the smallest id is returned.
    auto found = names_.lower_bound({account, folder, name, ""});
    if (found == names_.end() || std::get<0>(*found) != account || std::get<1>(*found) != folder ||
        std::get<2>(*found) != name)
        return nullptr;
    return &nodes_.at(std::get<3>(*found));
}

Nodes::Totals Nodes::totals(const std::string& account) const {
    const Totals* totals = lookup(totals_, account);
    // An account with no entry gets zero bytes and zero files.
    return totals ? *totals : Totals{};
}

void Nodes::feed(const std::string& account, std::int64_t after, bool gone, const Visit& visit) const {
    // The empty maps let the merge below run the same way for an account with no items or no
    // tombstones.
    static const std::map<std::int64_t, std::string> noItems;
    static const std::map<std::int64_t, Tombstone> noTombstones;
    const auto* itemsFound = lookup(feed_, account);
    const auto* tombstonesFound = gone ? lookup(tombstones_, account) : nullptr;
    const auto& items = itemsFound ? *itemsFound : noItems;
    const auto& tombstones = tombstonesFound ? *tombstonesFound : noTombstones;
    auto item = items.upper_bound(after);
    auto tombstone = tombstones.upper_bound(after);
    while (item != items.end() || tombstone != tombstones.end()) {
        // This merges two ascending maps by sequence number, and on equal numbers the tombstone
        // goes first; items at 3 and 7 and a tombstone at 5, after 2, are visited as 3, 5, 7.
        const bool itemFirst =
            tombstone == tombstones.end() || (item != items.end() && item->first < tombstone->first);
        const bool more =
            itemFirst ? visit(&nodes_.at((item++)->second), nullptr) : visit(nullptr, &(tombstone++)->second);
        if (!more)
            return;
    }
}

void Nodes::drain(const std::function<void(const std::string&, const Node*)>& item,
                  const std::function<void(std::int64_t, const Tombstone*)>& tombstone) {
    for (const std::string& id : changed_)
        item(id, find(id));
    for (const auto& [account, seq] : changedTombstones_) {
        const auto* gone = lookup(tombstones_, account);
        // A tombstone that compaction cleared is passed as null.
        tombstone(seq, gone ? lookup(*gone, seq) : nullptr);
    }
    changed_.clear();
    changedTombstones_.clear();
}

} // namespace pandrel::devservice
