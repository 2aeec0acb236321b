#pragma once

#include <string>

namespace platform {

// Where an item enumeration continues: opaque bytes the provider hands out and the system hands
// back to ask for the next batch. A first enumeration starts at one of the two initial pages,
// which name the order the system would like. Their bytes (0xFE or 0xFF throughout) are never
// valid UTF-8, so no page made of a text can equal them.
struct FileProviderPage {
    std::string bytes;

    static FileProviderPage initialPageSortedByDate() { return {std::string(32, '\xFE')}; }
    static FileProviderPage initialPageSortedByName() { return {std::string(32, '\xFF')}; }

    friend bool operator==(const FileProviderPage&, const FileProviderPage&) = default;
};

} // namespace platform
