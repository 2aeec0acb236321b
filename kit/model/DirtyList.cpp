#include "kit/model/DirtyList.h"

#include "platform/defaults/DefaultsFile.h"

#include <nlohmann/json.hpp>

namespace tovik {
namespace {

// The ids of a stored value; none for a value that is not an array of strings.
std::vector<std::string> idsOf(const nlohmann::json* value) {
    std::vector<std::string> ids;
    if (!value || !value->is_array())
        return ids;
    for (const auto& id : *value) {
        if (!id.is_string())
            return {};
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

const nlohmann::json* find(const nlohmann::json& document, std::string_view key) {
    auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

} // namespace

// Both run under the suite's file lock, so that an id one program adds while the other takes the
// list is neither lost nor delivered twice.
void DirtyList::add(platform::UserDefaults& suite, std::string_view key,
                    const std::set<std::string, std::less<>>& ids) {
    platform::DefaultsFile::update(suite.file(), [&](nlohmann::json& document) {
        std::set<std::string, std::less<>> all(ids);
        for (auto& id : idsOf(find(document, key)))
            all.insert(std::move(id));
        document[std::string(key)] = all;
    });
}

std::vector<std::string> DirtyList::take(platform::UserDefaults& suite, std::string_view key) {
    // Nothing stored: nothing to take, and no write. An id added meanwhile waits for the next take.
    if (!suite.valueForKey(key))
        return {};
    std::vector<std::string> ids;
    platform::DefaultsFile::update(suite.file(), [&](nlohmann::json& document) {
        ids = idsOf(find(document, key));
        document.erase(std::string(key));
    });
    return ids;
}

} // namespace tovik
