#include "kit/model/DirtyList.h"

#include <nlohmann/json.hpp>

namespace tovik {

void DirtyList::add(platform::UserDefaults& suite, std::string_view key,
                    const std::set<std::string, std::less<>>& ids) {
    std::set<std::string, std::less<>> all(ids);
    for (auto& id : suite.stringArrayForKey(key).value_or(std::vector<std::string>{}))
        all.insert(std::move(id));
    suite.setObject(all, key);
}

std::vector<std::string> DirtyList::take(platform::UserDefaults& suite, std::string_view key) {
    auto ids = suite.stringArrayForKey(key).value_or(std::vector<std::string>{});
    suite.removeObjectForKey(key);
    return ids;
}

} // namespace tovik
