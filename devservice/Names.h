#pragma once

#include <string>

namespace pandrel::devservice {

// Names of vault items and transfer files, which are never paths.
struct Names {
    // Refuses with 400 an empty name, "." or "..", a slash, a control character or more than 255 bytes.
    static void check(const std::string& name);
    // "report (2).pdf" for ("report.pdf", 2): a free name for a duplicate.
    static std::string numbered(const std::string& name, int number);
};

} // namespace pandrel::devservice
