#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovik {

// The vault's folder hierarchy, over which the keep selection is edited. "root" stands for the
// vault root and has no parent entry of its own.
//
// Every parent chain ends at "root": a folder whose parent is absent or not in the tree hangs
// under "root", and so does every folder on a cycle of parent ids (which the service should never
// send), so that no walk over the tree can run forever.
class FolderTree {
public:
    // Folder id and its parent's id, in the order children lists keep. An id given twice counts
    // once, with its first parent; "root" names the vault root and is not a folder of the tree.
    using Parents = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit FolderTree(const Parents& parents);

    const std::unordered_map<std::string, std::string>& parent() const { return parent_; }
    const std::unordered_map<std::string, std::vector<std::string>>& children() const { return children_; }

    // Parent first, up to "root"; empty for an id not in the tree.
    std::vector<std::string> ancestors(const std::string& of) const;
    // Every folder below, depth first, the last child of each list first.
    std::vector<std::string> descendants(const std::string& of) const;

    // The walks above without building lists: `visit` is called in the same order until it
    // returns true; the result says whether it did.
    template <class Visit>
    bool anyAncestor(const std::string& of, Visit visit) const;
    template <class Visit>
    bool anyDescendant(const std::string& of, Visit visit) const;

    // "root" first, then every folder after its parent, level by level, with the position of the
    // parent in this list (0 for "root" itself): for passes over the whole tree.
    struct Row {
        std::string id;
        std::uint32_t parent;
    };
    const std::vector<Row>& breadthFirst() const { return rows_; }

private:
    const std::vector<std::string>* childrenOf(const std::string& id) const;

    std::unordered_map<std::string, std::string> parent_;
    std::unordered_map<std::string, std::vector<std::string>> children_;
    std::vector<Row> rows_;
};

template <class Visit>
bool FolderTree::anyAncestor(const std::string& of, Visit visit) const {
    for (auto it = parent_.find(of); it != parent_.end(); it = parent_.find(it->second))
        if (visit(it->second))
            return true;
    return false;
}

template <class Visit>
bool FolderTree::anyDescendant(const std::string& of, Visit visit) const {
    std::vector<const std::string*> stack;
    auto push = [&](const std::string& id) {
        if (auto* list = childrenOf(id))
            for (const auto& c : *list)
                stack.push_back(&c);
    };
    push(of);
    while (!stack.empty()) {
        const std::string& c = *stack.back();
        stack.pop_back();
        if (visit(c))
            return true;
        push(c);
    }
    return false;
}

} // namespace tovik
