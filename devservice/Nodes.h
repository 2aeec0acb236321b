#pragma once

#include "devservice/Records.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pandrel::devservice {

// The vault items of every account and the tombstones of those removed for good, with the indexes
// the routes look them up by, so that no request walks every item of the service: the items of a
// folder, the folders of an account, an account's changes in the order of the feed, the live names
// of a folder, and what an account's live files add up to. Every change goes through add, update or
// remove, which keep the indexes right and note the item for the store to write.
class Nodes {
public:
    struct Totals {
        std::int64_t bytes = 0, files = 0;
    };
    // Stops a walk over the feed when it returns false.
    using Visit = std::function<bool(const Node* node, const Tombstone* gone)>;

    const Node* find(const std::string& id) const;
    std::size_t size() const { return nodes_.size(); }

    void add(const Node& node);
    // Changes the item through change, which must not throw, and indexes it again.
    template <class Change>
    const Node& update(const std::string& id, Change change) {
        Node& node = nodes_.at(id);
        unindex(node);
        change(node);
        index(node);
        changed_.insert(id);
        return node;
    }
    // Removes the item for good and leaves its tombstone in the feed at seq.
    void remove(const std::string& id, std::int64_t seq);
    void addTombstone(const Tombstone& tombstone);
    void clearTombstones();

    // Live and trashed, oldest first.
    std::vector<const Node*> children(const std::string& account,
                                      const std::optional<std::string>& parent) const;
    std::vector<const Node*> folders(const std::string& account) const;
    const Node* named(const std::string& account, const std::optional<std::string>& parent,
                      const std::string& name) const; // live only
    Totals totals(const std::string& account) const;  // live files
    // The account's items changed after seq, then (with gone) its tombstones, merged in the order
    // of the feed.
    void feed(const std::string& account, std::int64_t after, bool gone, const Visit& visit) const;

    // For the store: calls item(id, node) and tombstone(seq, tombstone) for everything noted since
    // the last call, with null for what is gone, and forgets them.
    void drain(const std::function<void(const std::string&, const Node*)>& item,
               const std::function<void(std::int64_t, const Tombstone*)>& tombstone);

private:
    using Folder = std::pair<std::string, std::string>; // account, parent id ("" for the top level)
    using Age = std::pair<Millis, std::string>;         // created at, id

    void index(const Node& node);
    void unindex(const Node& node);
    std::vector<const Node*> resolve(const std::set<Age>* ages) const;

    std::map<std::string, Node> nodes_;
    std::map<std::string, std::map<std::int64_t, Tombstone>> tombstones_; // by account, by seq
    std::map<Folder, std::set<Age>> children_;
    std::map<std::string, std::set<Age>> folders_;                    // by account
    std::map<std::string, std::map<std::int64_t, std::string>> feed_; // by account: seq to id
    std::set<std::tuple<std::string, std::string, std::string, std::string>>
        names_;                            // live: account, parent, name, id
    std::map<std::string, Totals> totals_; // by account
    std::set<std::string> changed_;
    std::set<std::pair<std::string, std::int64_t>> changedTombstones_; // account, seq
};

} // namespace pandrel::devservice
