#include "platform/log/Log.h"

#include "platform/text/Text.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex sinkMutex;
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}

bool standardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (!stream || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    int length = 0;
    // %n records how many characters the two numbers used. Requiring the terminator right after
    // them rejects trailing text such as "1:2x".
    return std::sscanf(stream, "%llu:%llu%n", &device, &inode, &length) == 2 && stream[length] == '\0' &&
           device == st.st_dev && inode == st.st_ino;
}

// The length of the well-formed UTF-8 sequence at the start of `text` whose first byte is at
// least 0x80, and its code point; 0 when it is not one (overlong, surrogate, past U+10FFFF, cut).
std::size_t sequence(std::string_view text, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // Lead bytes 0x80–0xBF are continuation bytes and get 0. Example: E2 80 AE has lead 0xE2,
    // length 3, mask 0x7F>>3 = 0x0F, and the point builds 0x2, then 0x80, then 0x202E.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A lead above 0xF4 could only begin a point past U+10FFFF.
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return 0;
    point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    // Smallest point each length may encode. C0 80 decodes to 0, below 0x80, so it is overlong and
    // rejected.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t point = 0;
        if (c >= 0x20 && c < 0x7F) {
            out += text[i++];
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++i;
        } else if (std::size_t n = c >= 0x80 ? sequence(text.substr(i), point) : 0; n == 0) {
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]}; // C0, DEL, or a byte that is not UTF-8
            ++i;
        } else if (point <= 0x9F || text::isBidiControl(point)) { // C1, or text that reorders the line
            out += {'\\',           'u', hex[point >> 12 & 15], hex[point >> 8 & 15], hex[point >> 4 & 15],
                    hex[point & 15]};
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace

void Log::line(std::string_view text) {
    std::string s = escaped(text);
    {
        std::lock_guard lock(sinkMutex);
        // While a sink is set, it alone gets the line, and under the mutex, so sink calls never
        // overlap.
        if (sink()) {
            sink()(s);
            return;
        }
    }
    // Written outside the lock, so slow syslog or standard-error writes do not hold up setSink.
    if (!toJournal())
        syslog(LOG_NOTICE, "%s", s.c_str());
    std::fprintf(stderr, "%s\n", s.c_str());
}

void Log::setSink(Sink s) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

bool Log::toJournal() {
    static const bool journal = standardErrorIsJournal(); // standard error stays what it was
    return journal;
}

} // namespace platform
