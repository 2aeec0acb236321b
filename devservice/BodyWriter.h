#pragma once

#include <cstdint>
#include <filesystem>
#include <httplib.h>

namespace pandrel::devservice {

// Streams a request body onto the end of a file, piece by piece as it arrives, so that no body is
// ever held whole in memory.
struct BodyWriter {
    struct Result {
        std::int64_t written = 0;
        bool complete = false; // the whole body arrived and fit
        bool tooLong = false;  // the body held more than room bytes; the rest was not written
    };

    // Cuts the file to start bytes, then appends at most room bytes of the body.
    static Result append(const httplib::ContentReader& reader, const std::filesystem::path& file,
                         std::int64_t start, std::int64_t room);
};

} // namespace pandrel::devservice
