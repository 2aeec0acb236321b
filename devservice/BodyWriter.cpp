/*
 * Appends one streamed request body to a file on disk. The file is made if it is missing and cut
 * to the start offset. Each piece the reader hands over is then written through a one-megabyte
 * stream buffer, until the body ends, exceeds the room or a write fails.
 */
#include "devservice/BodyWriter.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace pandrel::devservice {

BodyWriter::Result BodyWriter::append(const httplib::ContentReader& reader, const std::filesystem::path& file,
                                      std::int64_t start, std::int64_t room) {
    if (!std::filesystem::exists(file))
        std::ofstream(file, std::ios::binary);
    // Bytes past start from an earlier write are dropped, so the new ones follow directly after
    // start; start 0 empties the file.
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(start));
    // The body arrives a few kilobytes at a time; a larger buffer saves most of the write calls.
    std::vector<char> buffer(1 << 20);
    std::ofstream out;
    // The buffer is installed before open, and it is declared before out, so it outlives the
    // stream that uses it.
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.open(file, std::ios::binary | std::ios::app);
    if (!out)
        throw std::runtime_error("cannot open " + file.string());
    Result result;
    bool failed = false;
    result.complete = reader([&](const char* data, std::size_t length) {
        const auto size = static_cast<std::int64_t>(length);
        // Example: room 10, 8 bytes written, a 4-byte piece: 4 > 2, so tooLong is set, none of
        // that piece is written and returning false stops the reader.
        result.tooLong = size > room - result.written;
        failed = !result.tooLong && !out.write(data, static_cast<std::streamsize>(length));
        if (!result.tooLong && !failed)
            result.written += size;
        return !result.tooLong && !failed;
    });
    // The flush pushes out the buffered bytes; a failure here or in the loop throws instead of
    // returning a partial result.
    if (!out.flush() || failed)
        throw std::runtime_error("cannot write " + file.string());
    result.complete = result.complete && !result.tooLong;
    return result;
}

} // namespace pandrel::devservice
