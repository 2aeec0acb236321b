#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform::fileproviderd {

// What pandrel-fileproviderd was asked to do: run the service (no arguments), or one request to
// the running service, made through the bus, which starts the service when it is not running.
class CommandLine {
public:
    enum class Kind { serve, help, usageError, listDomains, enable, disable, action };

    // The arguments after the program's name.
    static CommandLine parse(const std::vector<std::string>& arguments);

    Kind kind() const { return kind_; }
    // Runs every kind but `serve`, writing to `out` and `err`; the exit status (0, 1 when the
    // request failed, 2 for a usage error).
    int run(std::ostream& out, std::ostream& err, std::optional<std::string> busAddress = std::nullopt) const;

    static const char* usage();

private:
    Kind kind_ = Kind::usageError;
    std::string problem_; // of a usage error
    std::string domain_;
    std::string action_; // the full identifier
    std::vector<std::string> paths_;
};

} // namespace platform::fileproviderd
