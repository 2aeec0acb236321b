#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pandrel::devservice {

// The command line of the service.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::optional<std::filesystem::path> data;
    std::set<std::string> twoFactor;        // e-mail addresses that must give a second factor
    std::optional<std::int64_t> quota;      // bytes per account; absent: no limit
    std::int64_t tokenSeconds = 30 * 86400; // lifetime of a sign-in token
    bool seed = false;
    bool help = false;

    bool operator==(const Options&) const = default;

    // Throws std::invalid_argument with a readable text for an unknown flag or a bad value.
    static Options parse(const std::vector<std::string>& arguments);
    static const char* usage();
};

} // namespace pandrel::devservice
