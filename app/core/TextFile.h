#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pandrel {

// A small text file of the user's desktop that the program edits in place, such as a list of
// bookmarks other programs read too.
struct TextFile {
    struct Contents {
        std::string bytes;
        bool exists = false;
    };
    // The whole file; empty and not existing when there is none. nullopt when it cannot be read or
    // is not text (a NUL byte, or bytes that are not UTF-8): such a file is never rewritten.
    static std::optional<Contents> read(const std::filesystem::path& file);
    // Replaces the file whole through a temporary file renamed over it, keeping its permissions (a
    // new file is the user's alone).
    // A symbolic link (a dotfile kept elsewhere) stays one: its target is replaced.
    static bool replace(const std::filesystem::path& file, std::string_view bytes);
};

} // namespace pandrel
