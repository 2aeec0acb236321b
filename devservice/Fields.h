#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pandrel::devservice {

// The members of one JSON object of a request body, read by type. A member that is missing or of
// the wrong type is refused with 400 and a text that names it.
class Fields {
public:
    explicit Fields(nlohmann::json object, std::string path = "");

    static Fields parse(const std::string& body); // the body must be a JSON object

    std::string text(const std::string& key) const;
    std::optional<std::string> optionalText(const std::string& key) const; // missing or null: absent
    std::int64_t integer(const std::string& key) const;
    std::vector<std::string> texts(const std::string& key) const;
    std::vector<Fields> objects(const std::string& key) const;

private:
    const nlohmann::json& member(const std::string& key) const;
    [[noreturn]] void wrong(const std::string& key, const char* what) const;

    nlohmann::json object_;
    std::string path_;
};

} // namespace pandrel::devservice
