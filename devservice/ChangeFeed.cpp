#include "devservice/ChangeFeed.h"

#include "devservice/HttpError.h"
#include "devservice/Wire.h"

#include <algorithm>
#include <charconv>

namespace pandrel::devservice {
namespace {

std::string cursorText(const State& state, std::int64_t seq) {
    return state.epoch + "-" + std::to_string(seq);
}

// The sequence number after which the cursor continues.
std::int64_t position(const State& state, const std::string& cursor) {
    const HttpError expired(410, "the cursor has expired; start over");
    const std::string prefix = state.epoch + "-";
    if (cursor.compare(0, prefix.size(), prefix) != 0)
        throw expired;
    std::int64_t seq = -1;
    const char* end = cursor.data() + cursor.size();
    auto [stop, error] = std::from_chars(cursor.data() + prefix.size(), end, seq);
    if (error != std::errc() || stop != end || seq < state.compactedThrough || seq > state.seq)
        throw expired;
    return seq;
}

struct Entry {
    std::int64_t seq;
    const Node* node;
    const Tombstone* tombstone;
};

} // namespace

nlohmann::json ChangeFeed::page(const State& state, const std::string& accountId,
                                const std::optional<std::string>& cursor, std::int64_t limit) {
    const bool fromStart = !cursor || cursor->empty();
    const std::int64_t after = fromStart ? 0 : position(state, *cursor);
    std::vector<Entry> entries;
    for (const auto& [id, node] : state.nodes)
        if (node.accountId == accountId && node.seq > after && !(fromStart && node.trashed))
            entries.push_back({node.seq, &node, nullptr});
    if (!fromStart)
        for (const Tombstone& tombstone : state.tombstones)
            if (tombstone.accountId == accountId && tombstone.seq > after)
                entries.push_back({tombstone.seq, nullptr, &tombstone});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });

    const bool more = static_cast<std::int64_t>(entries.size()) > limit;
    if (more)
        entries.resize(static_cast<std::size_t>(limit));
    nlohmann::json items = nlohmann::json::array(), deleted = nlohmann::json::array();
    for (const Entry& entry : entries)
        if (entry.node)
            items.push_back(Wire::item(*entry.node));
        else
            deleted.push_back(Wire::deleted(*entry.tombstone));
    const std::int64_t reached = more ? entries.back().seq : state.seq;
    return {
        {"items", items}, {"deleted", deleted}, {"cursor", cursorText(state, reached)}, {"has_more", more}};
}

void ChangeFeed::compact(State& state) {
    state.tombstones.clear();
    state.compactedThrough = state.seq;
}

} // namespace pandrel::devservice
