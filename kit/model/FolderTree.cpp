#include "kit/model/FolderTree.h"

#include "kit/model/SyncPrefs.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tovik {
namespace {

constexpr std::uint32_t rootIndex = UINT32_MAX;

// The folders by position: the first entry of each id ("root" is the vault root, not a folder), and
// each one's parent as a position, or `rootIndex` when absent or not a folder of the list.
struct Folders {
    std::vector<const FolderTree::Parents::value_type*> entries;
    std::vector<std::uint32_t> parent;

    Folders(const FolderTree::Parents& parents, const std::string& root) {
        std::unordered_map<std::string_view, std::uint32_t> index;
        index.reserve(parents.size());
        for (const auto& entry : parents)
            if (entry.first != root && index.emplace(entry.first, entries.size()).second)
                entries.push_back(&entry);
        parent.assign(entries.size(), rootIndex);
        for (std::uint32_t i = 0; i < entries.size(); ++i)
            if (const auto& p = entries[i]->second)
                if (auto it = index.find(*p); it != index.end())
                    parent[i] = it->second;
    }
    std::size_t size() const { return entries.size(); }
    const std::string& id(std::size_t i) const { return entries[i]->first; }
};

// Each parent chain is walked until it reaches the root or a folder met before; a chain that meets
// a folder of its own walk has found a cycle, and every folder on that cycle is hung under the
// root. Folders that merely lead into a cycle keep their parent, which then reaches the root.
void hangCyclesUnderRoot(std::vector<std::uint32_t>& parent) {
    constexpr std::uint32_t unseen = UINT32_MAX;
    std::vector<std::uint32_t> walk(parent.size(), unseen); // the walk that met each folder first
    for (std::uint32_t start = 0; start < parent.size(); ++start) {
        std::uint32_t i = start;
        while (i != rootIndex && walk[i] == unseen) {
            walk[i] = start;
            i = parent[i];
        }
        if (i == rootIndex || walk[i] != start)
            continue;
        for (std::uint32_t on = parent[i]; on != i;) {
            std::uint32_t next = parent[on];
            parent[on] = rootIndex;
            on = next;
        }
        parent[i] = rootIndex;
    }
}

// Children by position, in input order: those of folder p are kids[start[p]] up to
// kids[start[p + 1]], and the root's come last, at p = the number of folders.
struct ChildLists {
    std::vector<std::uint32_t> start, kids;

    explicit ChildLists(const std::vector<std::uint32_t>& parent)
        : start(parent.size() + 2, 0), kids(parent.size()) {
        for (auto p : parent)
            ++start[slot(p, parent.size()) + 1];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t i = 0; i < parent.size(); ++i)
            kids[next[slot(parent[i], parent.size())]++] = i;
    }
    static std::size_t slot(std::uint32_t p, std::size_t n) { return p == rootIndex ? n : p; }
    auto of(std::size_t s) const { return std::span(kids).subspan(start[s], start[s + 1] - start[s]); }
};

// The ids a walk visits, in its order.
template <class Walk>
std::vector<std::string> collect(Walk walk) {
    std::vector<std::string> out;
    walk([&](const std::string& id) {
        out.push_back(id);
        return false;
    });
    return out;
}

} // namespace

FolderTree::FolderTree(const Parents& parents) {
    const std::string root(SyncPrefs::rootID);
    Folders folders(parents, root);
    hangCyclesUnderRoot(folders.parent);
    ChildLists lists(folders.parent);
    auto name = [&](std::size_t s) -> const std::string& {
        return s == folders.size() ? root : folders.id(s);
    };

    parent_.reserve(folders.size());
    for (std::uint32_t i = 0; i < folders.size(); ++i)
        parent_.emplace(folders.id(i), name(ChildLists::slot(folders.parent[i], folders.size())));
    for (std::size_t s = 0; s <= folders.size(); ++s)
        if (auto kids = lists.of(s); !kids.empty()) {
            auto& list = children_[name(s)];
            for (auto k : kids)
                list.push_back(folders.id(k));
        }

    // Level by level from the root; slots[r] is the folder at rows_[r].
    rows_.reserve(folders.size() + 1);
    rows_.push_back({root, 0});
    std::vector<std::size_t> slots{folders.size()};
    for (std::size_t r = 0; r < slots.size(); ++r)
        for (auto k : lists.of(slots[r])) {
            rows_.push_back({folders.id(k), static_cast<std::uint32_t>(r)});
            slots.push_back(k);
        }
}

std::vector<std::string> FolderTree::ancestors(const std::string& of) const {
    return collect([&](auto visit) { anyAncestor(of, visit); });
}

std::vector<std::string> FolderTree::descendants(const std::string& of) const {
    return collect([&](auto visit) { anyDescendant(of, visit); });
}

const std::vector<std::string>* FolderTree::childrenOf(const std::string& id) const {
    auto it = children_.find(id);
    return it == children_.end() ? nullptr : &it->second;
}

} // namespace tovik
