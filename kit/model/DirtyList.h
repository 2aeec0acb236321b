#pragma once

#include "platform/defaults/UserDefaults.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// A list of ids kept sorted ascending under one key of a suite, that one program adds to and the
// other drains. Each is one step under the suite's lock: no id is lost between two programs.
struct DirtyList {
    // Stores the union of the stored ids (missing or not a list of strings: none) and `ids`.
    static void add(platform::UserDefaults& suite, std::string_view key,
                    const std::set<std::string, std::less<>>& ids);
    // Reads the list (missing or not a list of strings: empty) and removes the key, in one step.
    static std::vector<std::string> take(platform::UserDefaults& suite, std::string_view key);
};

} // namespace tovik
