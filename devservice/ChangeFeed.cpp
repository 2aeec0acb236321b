/*
 * Builds change feed pages from the state's node indexes. A cursor is the state's epoch and a
 * sequence number, and position turns it back into the sequence to continue after. page walks
 * items and, past the start, tombstones in sequence order up to the limit. Compaction drops the
 * tombstones and raises the lowest sequence a cursor may name.
 */
#include "devservice/ChangeFeed.h"

#include "devservice/HttpError.h"
#include "devservice/Wire.h"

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
    // A cursor at exactly compactedThrough passes, since every cleared tombstone is at or below
    // it; one above state.seq was never handed out.
    if (error != std::errc() || stop != end || seq < state.compactedThrough || seq > state.seq)
        throw expired;
    return seq;
}

struct Entry {
    const Node* node;
    const Tombstone* tombstone;

    std::int64_t seq() const { return node ? node->seq : tombstone->seq; }
};

} // namespace

nlohmann::json ChangeFeed::page(const State& state, const std::string& accountId,
                                const std::optional<std::string>& cursor, std::int64_t limit) {
    const bool fromStart = !cursor || cursor->empty();
    const std::int64_t after = fromStart ? 0 : position(state, *cursor);
    std::vector<Entry> entries;
    bool more = false;
    state.nodes.feed(accountId, after, !fromStart, [&](const Node* node, const Tombstone* tombstone) {
        // From the start no tombstones are visited, so node is never null here; trashed items are
        // left out of the first listing.
        if (fromStart && node->trashed)
            return true;
        // more is set by the entry after a full page, which is not kept: limit 2 and entries 3, 5,
        // 8 keep 3 and 5, set more at 8 and stop, giving cursor epoch-5.
        more = static_cast<std::int64_t>(entries.size()) == limit;
        if (!more)
            entries.push_back({node, tombstone});
        return !more;
    });

    nlohmann::json items = nlohmann::json::array(), deleted = nlohmann::json::array();
    for (const Entry& entry : entries)
        if (entry.node)
            items.push_back(Wire::item(*entry.node));
        else
            deleted.push_back(Wire::deleted(*entry.tombstone));
    // A page that is not cut short moves the cursor to state.seq, past any trashed items it
    // skipped.
    const std::int64_t reached = more ? entries.back().seq() : state.seq;
    return {
        {"items", items}, {"deleted", deleted}, {"cursor", cursorText(state, reached)}, {"has_more", more}};
}

void ChangeFeed::compact(State& state) {
    state.nodes.clearTombstones();
    state.compactedThrough = state.seq;
}

} // namespace pandrel::devservice
