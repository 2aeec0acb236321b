#include "kit/client/TovikAPI.h"
#include "kit/model/VaultFile.h"
#include "tests/kit/client/ClientTest.h"

#include <zlib.h>

namespace pandrel::test {
namespace {

using tovik::APIError;

// `size` bytes of JSON white space, gzip-compressed to about a thousandth of that.
std::string gzippedSpaces(std::size_t size) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_RLE);
    const std::string chunk(1 << 20, ' ');
    std::string out;
    char buffer[1 << 16];
    int flush = Z_NO_FLUSH;
    for (std::size_t left = size; flush != Z_FINISH;) {
        auto n = std::min(left, chunk.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = static_cast<uInt>(n);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

using TovikAPIReplyLimit = ClientTest;

TEST_F(TovikAPIReplyLimit, ARecordReplyPastTheCapFailsAsATransportError) {
    // A small gzip body that expands past the cap: the decoded bytes count.
    server.reply(Reply{
        200, gzippedSpaces((64 << 20) + 1), {{"Content-Encoding", "gzip"}}, "application/octet-stream"});
    EXPECT_EQ(apiErrorOf([&] { api.files(std::nullopt); }),
              APIError::transport("resource exceeds maximum size"));
}

} // namespace
} // namespace pandrel::test
