#pragma once

#include <functional>
#include <string>

namespace pandrel::devservice {

// The service's log: one line per event, "devservice: " in front, to standard error unless a test
// gives a sink of its own. Sign-in codes reach the developer this way.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    Log();
    explicit Log(Sink sink);

    void line(const std::string& text) const;

private:
    Sink sink_;
};

} // namespace pandrel::devservice
