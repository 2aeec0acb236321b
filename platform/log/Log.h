#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// One plain line to the system log and to standard error. Tests install a sink to read the lines.
class Log {
public:
    using Sink = std::function<void(const std::string&)>;
    static void line(std::string_view text);
    // Replaces the output while set; nullptr returns to syslog and standard error.
    static void setSink(Sink sink);
};

} // namespace platform
