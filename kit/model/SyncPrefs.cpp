#include "kit/model/SyncPrefs.h"

#include "kit/model/AppConfig.h"
#include "kit/model/DirtyList.h"
#include "platform/defaults/DerivedValue.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

namespace tovik {
namespace {

constexpr std::string_view keepKey = "sync.keep";
constexpr std::string_view partialKey = "sync.partial";
constexpr std::string_view dirtyKey = "sync.dirty";

// A stored list of ids: only an array whose every element is a string counts.
SyncSelection::IDs idsOf(const nlohmann::json* stored) {
    SyncSelection::IDs out;
    if (!stored || !stored->is_array())
        return out;
    for (const auto& e : *stored) {
        if (!e.is_string())
            return {};
        // Stored in ascending order, so each id goes in at the end.
        out.emplace_hint(out.end(), e.get_ref<const std::string&>());
    }
    return out;
}

// One of the two sets as stored. They are read for every item the extension describes, so each is
// parsed once per change rather than once per read.
struct StoredIDs {
    std::string_view key;
    platform::DerivedValue<SyncSelection::IDs> parsed;

    std::shared_ptr<const SyncSelection::IDs> read(const platform::UserDefaults& suite) {
        return parsed.get(suite.valueForKey(key), idsOf);
    }
};

StoredIDs storedKept{keepKey, {}};
StoredIDs storedPartial{partialKey, {}};

SyncSelection::IDs unite(SyncSelection::IDs a, const SyncSelection::IDs& b) {
    a.insert(b.begin(), b.end());
    return a;
}

SyncSelection::IDs minus(const SyncSelection::IDs& a, const SyncSelection::IDs& b) {
    SyncSelection::IDs out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

SyncSelection::IDs symmetricDifference(const SyncSelection::IDs& a, const SyncSelection::IDs& b) {
    return unite(minus(a, b), minus(b, a));
}

} // namespace

SyncSelection SyncPrefs::selection() {
    auto suite = AppConfig::shared();
    return SyncSelection{*storedKept.read(*suite), *storedPartial.read(*suite)};
}

SyncSelection::IDs SyncPrefs::save(const SyncSelection& selection) {
    SyncSelection old = SyncPrefs::selection();
    auto suite = AppConfig::shared();
    // Sets iterate in ascending order, so they are stored sorted.
    suite->setObject(selection.kept, keepKey);
    suite->setObject(selection.partial, partialKey);
    auto changed = unite(symmetricDifference(old.kept, selection.kept),
                         symmetricDifference(old.partial, selection.partial));
    DirtyList::add(*suite, dirtyKey, changed);
    return unite(minus(old.kept, selection.kept), minus(old.partial, selection.partial));
}

bool SyncPrefs::isKept(const std::string& id) {
    return storedKept.read(*AppConfig::shared())->contains(id);
}

bool SyncPrefs::isPartial(const std::string& id) {
    return storedPartial.read(*AppConfig::shared())->contains(id);
}

std::vector<std::string> SyncPrefs::takeDirty() {
    return DirtyList::take(*AppConfig::shared(), dirtyKey);
}

void SyncPrefs::clear() {
    auto suite = AppConfig::shared();
    for (auto key : {keepKey, partialKey, dirtyKey})
        suite->removeObjectForKey(key);
}

} // namespace tovik
