#pragma once

#include "devservice/Clock.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pandrel::devservice {

// Download links: an unguessable path that serves one stored file for an hour without a token,
// as a content server would. Kept in memory only.
class Tickets {
public:
    struct Entry {
        std::filesystem::path path;
        std::string type;
        Clock::Millis expiresAt = 0;
    };

    std::string issue(const std::filesystem::path& path, const std::string& type); // "/dl/<ticket>"
    std::optional<Entry> find(const std::string& ticket);

private:
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace pandrel::devservice
