/*
 * Reads a small text file whole, refusing anything but NUL-free UTF-8, and replaces it through
 * platform::replaceFile, keeping its permission bits and writing through a symbolic link to the
 * link's target.
 */
#include "app/core/TextFile.h"

#include "platform/core/FileWrite.h"
#include "platform/text/UTF8.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace pandrel {

std::optional<TextFile::Contents> TextFile::read(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing file gives empty Contents with exists false; only a failed check gives nullopt.
    if (!std::filesystem::exists(file, ec))
        return ec ? std::nullopt : std::optional<Contents>(Contents{});
    if (!std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Bytes that decodeUTF8 does not hand back unchanged are refused, as is any NUL byte.
    if (in.bad() || bytes.find('\0') != std::string::npos || platform::text::decodeUTF8(bytes) != bytes)
        return std::nullopt;
    return Contents{std::move(bytes), true};
}

bool TextFile::replace(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    auto target = std::filesystem::is_symlink(file, ec) ? std::filesystem::canonical(file, ec) : file;
    if (ec)
        return false;
    struct stat st {};
    // Only the permission bits are kept; when stat fails, as for a file not yet made, 0600 is
    // used.
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0600;
    return platform::replaceFile(target, bytes, mode, true);
}

} // namespace pandrel
