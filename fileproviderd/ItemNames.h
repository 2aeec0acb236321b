#pragma once

#include <string>
#include <string_view>

namespace platform::fileproviderd {

// The rules for names in a mounted folder.
struct ItemNames {
    // Names of temporary and lock files that programs write beside a document while they save it
    // (".goutputstream-*", ".~lock.*#", "*.swp", "*~", ".#*", ".Trash-*"): they live on this
    // computer only, unless renamed to a normal name.
    static bool isTemporary(std::string_view name);
    // Names the provider refuses to sync (".DS_Store", "._*", "Icon\r", ".localized"): creating or
    // renaming to one fails before the provider is asked.
    static bool isExcluded(std::string_view name);
    // Whether the name holds a control character (C0 or DEL), which the service refuses in a name.
    static bool hasControlCharacter(std::string_view name);
    // The name shown for an item's name: the name itself when it is a valid file name; otherwise a
    // name that stays inside its folder ("", "." and ".." replaced, "/" and NUL replaced by look-
    // alike characters, over NAME_MAX bytes shortened in the middle of its stem, at character
    // boundaries, keeping its extension).
    static std::string safe(std::string_view name);
    // The name with " (n)" before its extension: "report (2).pdf", ".profile (2)"; shortened as
    // safe() does when it would be too long.
    static std::string numbered(std::string_view name, int n);
};

} // namespace platform::fileproviderd
