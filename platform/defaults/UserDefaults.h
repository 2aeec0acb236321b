#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A store of small settings shared between processes: one JSON object per suite in
// $XDG_CONFIG_HOME/pandrel/<suite>.json. Each call reads or writes one value whole.
//
// Writes take a lock file, re-read the file, change one key and rename a complete temporary file
// over it, so concurrent writers never lose each other's keys and readers never see half a file.
// Reads are served from a per-process cache checked against the file's identity and modification
// time, so a read costs one stat unless another process wrote in between.
class UserDefaults {
public:
    // The named suite; nullptr when the name cannot name a file.
    static std::shared_ptr<UserDefaults> suite(std::string_view name);
    // The program's own defaults, with the argument domain (`-Key value` pairs) in front.
    static std::shared_ptr<UserDefaults> standard();

    // Names the standard defaults file and takes the argument domain from the command line.
    static void setProgram(std::string name, int argc, const char* const* argv);
    // $XDG_CONFIG_HOME/pandrel (or ~/.config/pandrel).
    static std::filesystem::path directory();

    // The stored value itself, shared with the read cache rather than copied: for large values read
    // often. Null when the key is missing.
    std::shared_ptr<const nlohmann::json> valueForKey(std::string_view key) const;
    std::optional<nlohmann::json> objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Only an array whose every element is a string.
    std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
    // Only an object (its values of any type).
    std::optional<nlohmann::json> dictionaryForKey(std::string_view key) const;
    // true for true, a non-zero number, or the strings "YES", "true", "1" (any case).
    bool boolForKey(std::string_view key) const;

    // Stores a string, bool, integer, array of strings or dictionary of strings.
    void setObject(const nlohmann::json& value, std::string_view key);
    // A string, without the JSON library at the call.
    void setObject(const std::string& value, std::string_view key);
    void setObject(const char* value, std::string_view key) { setObject(std::string(value), key); }
    void setBool(bool value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    const std::filesystem::path& file() const { return file_; }

private:
    UserDefaults(std::filesystem::path file, std::shared_ptr<const nlohmann::json> arguments)
        : file_(std::move(file)), arguments_(std::move(arguments)) {}
    void write(std::string_view key, const nlohmann::json* value);

    std::filesystem::path file_;
    std::shared_ptr<const nlohmann::json> arguments_; // the argument domain; null for suites
};

} // namespace platform
