#pragma once

#include <cstddef>
#include <string>

namespace pandrel::devservice {

// Unguessable texts from the system's random source: ids, tokens, codes and link slugs.
struct Random {
    static std::string hex(std::size_t length);
    static std::string digits(std::size_t length);
    static std::string slug(std::size_t length); // letters and digits
};

} // namespace pandrel::devservice
