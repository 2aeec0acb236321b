/*
 * Provides named settings suites backed by JSON files in the configuration folder, plus a standard
 * suite in which command-line values take precedence over the file. setProgram records the
 * program's name and its "-key value" arguments. standard() copies both under a mutex, so a handle
 * made before a later setProgram keeps the older arguments. Every typed getter goes through
 * valueForKey, and every setter goes through write, which hands DefaultsFile::update an edit of a
 * single key.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/defaults/DefaultsFile.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

namespace platform {
namespace {

// Process-wide name and arguments; until setProgram runs, the default name is used and there are
// no arguments.
struct Program {
    std::mutex mutex;
    std::string name = "pandrel";
    std::shared_ptr<const nlohmann::json> arguments =
        std::make_shared<nlohmann::json>(nlohmann::json::object());
};

Program& program() {
    static Program p;
    return p;
}

// Keeps name + ".json" a single file inside the folder: not empty, no leading dot, no slash or
// NUL, and fewer than 200 characters.
bool usableName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.size() < 200;
}

} // namespace

// As with the XDG data folder, only an absolute XDG_CONFIG_HOME counts; otherwise the folder is
// HOME's .config, or "/tmp" when HOME is unset or empty.
std::filesystem::path UserDefaults::directory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "pandrel";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".config" / "pandrel";
}

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view name) {
    // The folder is made by the first write: handles are opened on every settings read, so
    // opening one touches nothing on disk.
    if (!usableName(name))
        return nullptr;
    return std::shared_ptr<UserDefaults>(
        new UserDefaults(directory() / (std::string(name) + ".json"), nullptr));
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::string name;
    std::shared_ptr<const nlohmann::json> arguments;
    {
        auto& p = program();
        std::lock_guard lock(p.mutex);
        name = p.name;
        arguments = p.arguments;
    }
    // Each call builds a new handle; handles see each other's writes through the file and
    // DefaultsFile's shared cache.
    return std::shared_ptr<UserDefaults>(
        new UserDefaults(directory() / (name + ".json"), std::move(arguments)));
}

void UserDefaults::setProgram(std::string name, int argc, const char* const* argv) {
    auto args = std::make_shared<nlohmann::json>(nlohmann::json::object());
    // `i + 1 < argc` makes sure a value follows each flag. For {prog, -Verbose, YES, --x, y},
    // "-Verbose" takes "YES" and both are skipped, "--x" is passed over, and "y" has no value
    // after it, so the result is {"Verbose":"YES"}. A repeated flag keeps its last value, and a
    // lone "-" is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag.size() > 1 && flag[0] == '-' && flag[1] != '-') {
            (*args)[std::string(flag.substr(1))] = argv[i + 1];
            ++i;
        }
    }
    auto& p = program();
    std::lock_guard lock(p.mutex);
    // An unusable name keeps the previous name, but the arguments are replaced all the same.
    if (usableName(name))
        p.name = std::move(name);
    p.arguments = std::move(args);
}

std::shared_ptr<const nlohmann::json> UserDefaults::valueForKey(std::string_view key) const {
    // The documents are never changed once read, so a pointer into one stays valid while held.
    if (arguments_) {
        if (auto it = arguments_->find(key); it != arguments_->end())
            return {arguments_, &*it};
    }
    // Every lookup goes through DefaultsFile::read, which stats the file, so changes by other
    // processes show on the next call.
    auto document = DefaultsFile::read(file_);
    if (auto it = document->find(key); it != document->end())
        return {document, &*it};
    return nullptr;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(std::string_view key) const {
    // Copies the value out of the shared document.
    if (auto v = valueForKey(key))
        return *v;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto v = valueForKey(key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return v->get<std::string>();
    // A number comes back as its JSON text: 3 gives "3" and 1.5 gives "1.5". Booleans, arrays and
    // objects give nullopt.
    if (v->is_number())
        return v->dump();
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(std::string_view key) const {
    auto v = valueForKey(key);
    if (!v || !v->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        // A single non-string element rejects the whole array.
        if (!e.is_string())
            return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<nlohmann::json> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->is_object())
        return std::nullopt;
    return v;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    // Numbers are true when nonzero. Strings are compared case-insensitively with "yes", "true"
    // and "1", so "YES" is true while "no" and "2" are false; a command-line value such as "-Flag
    // YES" therefore reads as true.
    if (v->is_number())
        return v->get<double>() != 0;
    if (v->is_string()) {
        std::string s = v->get<std::string>();
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s == "yes" || s == "true" || s == "1";
    }
    return false;
}

void UserDefaults::setObject(const nlohmann::json& value, std::string_view key) {
    write(key, &value);
}

void UserDefaults::setObject(const std::string& value, std::string_view key) {
    setObject(nlohmann::json(value), key);
}

void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(nlohmann::json(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    // Removing a key that is not there still rewrites the file, unchanged.
    write(key, nullptr);
}

void UserDefaults::write(std::string_view key, const nlohmann::json* value) {
    // The lambda captures `key` and `value` by reference, which holds because update runs it
    // before returning. A null `value` erases the key.
    DefaultsFile::update(file_, [&](nlohmann::json& document) {
        if (value)
            document[std::string(key)] = *value;
        else
            document.erase(std::string(key));
    });
}

} // namespace platform
