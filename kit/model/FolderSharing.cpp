/*
 * Keeps each folder's sharing tag in the shared suite as one JSON object from id to tag, and
 * records which folders' tags changed. Reads go through a parse of that object that is cached per
 * stored value. store() merges new tags into it and writes it back only on a real change. It can
 * also add the changed ids to the dirty list that takeChanged() drains.
 */
#include "kit/model/FolderSharing.h"

#include "kit/model/AppConfig.h"
#include "kit/model/DirtyList.h"
#include "platform/defaults/DerivedValue.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace tovik {
namespace {

constexpr std::string_view stateKey = "share.state";
constexpr std::string_view dirtyKey = "share.dirty";

using State = std::map<std::string, std::string, std::less<>>;

// The stored tags: only a dictionary whose every value is a string counts.
State stateOf(const nlohmann::json* stored) {
    State state;
    if (!stored || !stored->is_object())
        return state;
    for (const auto& [id, t] : stored->items()) {
        // A single non-string value voids the whole object, not just that entry.
        if (!t.is_string())
            return {};
        // items() walks the keys in ascending order, so hinting at the end keeps each insertion
        // constant time.
        state.emplace_hint(state.end(), id, t.get<std::string>());
    }
    return state;
}

// Tags are read for every folder the extension describes, so the state is parsed once per change.
std::shared_ptr<const State> loadState(const platform::UserDefaults& suite) {
    static platform::DerivedValue<State> state;
    return state.get(suite.valueForKey(stateKey), stateOf);
}

// Every id whose tag differs between the two states, present on one side only included.
std::set<std::string, std::less<>> differences(const State& a, const State& b) {
    std::set<std::string, std::less<>> out;
    for (const auto& [id, t] : a)
        if (auto it = b.find(id); it == b.end() || it->second != t)
            out.insert(id);
    for (const auto& [id, t] : b)
        if (!a.contains(id))
            out.insert(id);
    return out;
}

} // namespace

std::string FolderSharing::tag(std::optional<std::int64_t> collaboratorCount,
                               std::optional<bool> hasActiveLink) {
    std::string out;
    if (collaboratorCount && *collaboratorCount >= 1) {
        // Writes 'c' followed by the decimal count, so 3 collaborators give "c3"; a count of zero
        // or less adds nothing. The 23 bytes after the 'c' fit any int64.
        char text[24] = {'c'};
        out.assign(text, std::to_chars(text + 1, text + sizeof text, *collaboratorCount).ptr);
    }
    // With a live link, 3 collaborators give "c3l" and none give just "l".
    if (hasActiveLink.value_or(false))
        out += "l";
    return out;
}

std::string FolderSharing::tag(const std::string& folderID) {
    auto state = loadState(*AppConfig::shared());
    auto it = state->find(folderID);
    return it == state->end() ? std::string() : it->second;
}

std::int64_t FolderSharing::collaborators(const std::string& folderID) {
    std::string t = tag(folderID);
    if (t.empty() || t.front() != 'c')
        return 0;
    // The digit run stops at the first non-digit, so "c12l" reads as 12.
    auto digits = std::find_if(t.begin() + 1, t.end(), [](char c) { return c < '0' || c > '9'; });
    std::int64_t count = 0;
    // An empty run, or one too large for 64 bits, is no count.
    auto [end, error] = std::from_chars(t.data() + 1, t.data() + (digits - t.begin()), count);
    return error == std::errc() ? count : 0;
}

bool FolderSharing::hasLink(const std::string& folderID) {
    return tag(folderID).ends_with('l');
}

std::vector<std::string> FolderSharing::store(const Tags& tags, bool complete, bool markChanged) {
    auto suite = AppConfig::shared();
    State old = *loadState(*suite);
    // With complete, the state starts empty, so folders left out of the list lose their tag; an
    // empty tag erases its entry, and a later entry overwrites an earlier one.
    State next = complete ? State{} : old;
    for (const auto& [id, t] : tags) {
        if (t.empty())
            next.erase(id);
        else
            next[id] = t;
    }
    // The comparison is against the state as loaded, so a folder that is tagged and then cleared
    // within one call counts as unchanged.
    auto changed = differences(old, next);
    if (changed.empty())
        return {};
    suite->setObject(nlohmann::json(next), stateKey);
    if (markChanged)
        DirtyList::add(*suite, dirtyKey, changed);
    return {changed.begin(), changed.end()};
}

std::vector<std::string> FolderSharing::takeChanged() {
    return DirtyList::take(*AppConfig::shared(), dirtyKey);
}

void FolderSharing::clear() {
    auto suite = AppConfig::shared();
    suite->removeObjectForKey(stateKey);
    suite->removeObjectForKey(dirtyKey);
}

} // namespace tovik
