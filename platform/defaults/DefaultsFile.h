#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace platform {

// The file behind a defaults suite: cached whole reads, locked read-change-rename writes.
class DefaultsFile {
public:
    // The document; an empty object when the file is missing or not a JSON object.
    static std::shared_ptr<const nlohmann::json> read(const std::filesystem::path& file);
    // Under the suite's lock: reads the file afresh, lets `change` edit it, writes it back whole,
    // private to the user (0600, in a folder made 0700) whatever the umask. Failures to write are
    // swallowed, as the platform's defaults do.
    static void update(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& change);
};

} // namespace platform
