/*
 * Builds private fontconfig setups for tests. write() copies the chosen font files into a folder
 * and writes a fonts.conf there. That file names the copied folder as its one font directory,
 * names a cache folder beside it, and aliases the generic names to the chosen families.
 * installed() finds a font file in one of two system folders. proportionalFigures() writes a copy
 * of one font with a narrower advance for the figure one, read and patched as big-endian integers
 * straight from the file's bytes.
 */
#include "tests/app/windows/DesktopFonts.h"

#include <QRawFont>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace pandrel::test {
namespace {

// Reads `size` bytes from `at` as a big-endian unsigned number, and at() throws out_of_range past
// the end. For example, bytes 0x01 0x02 with size 2 give 1 << 8 | 2 = 258.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Where a table of an OpenType file starts.
std::size_t tableOffset(const std::string& font, std::string_view tag) {
    // The table count is the two bytes at offset 4; table records start at byte 12 and take
    // sixteen bytes each, a four-byte tag first and the table's offset at byte 8. For i = 2 the
    // record starts at 44 and its offset is read at 52.
    const auto tables = bigEndian(font, 4, 2);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (font.compare(record, 4, tag) == 0)
            return bigEndian(font, record + 8, 4);
    }
    // A font without the tag throws rather than returning any offset.
    throw std::runtime_error("no table " + std::string(tag));
}

// Escapes only &, < and >, which is enough here since the result only goes into element text,
// never into an attribute.
std::string xmlText(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

} // namespace

std::filesystem::path DesktopFonts::write(const std::filesystem::path& folder) const {
    // overwrite_existing lets write() run more than once into the same folder.
    std::filesystem::create_directories(folder / "fonts");
    for (const auto& file : files)
        std::filesystem::copy_file(file, folder / "fonts" / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    // Each alias prefers `family` for one generic name; the sans family gets both spellings of the
    // sans name.
    auto alias = [](const char* generic, const QString& family) {
        return std::string("  <alias binding=\"same\"><family>") + generic + "</family><prefer><family>" +
               xmlText(family.toStdString()) + "</family></prefer></alias>\n";
    };
    const auto config = folder / "fonts.conf";
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is returned.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                          << "<fontconfig>\n  <dir>" << xmlText((folder / "fonts").string()) << "</dir>\n"
                          << "  <cachedir>" << xmlText((folder / "cache").string()) << "</cachedir>\n"
                          << alias("sans-serif", sans) << alias("Sans Serif", sans)
                          << alias("monospace", mono) << "</fontconfig>\n";
    return config;
}

std::filesystem::path DesktopFonts::installed(const char* file) {
    // The first of the two folders holding the file wins; if neither holds it the call throws.
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/noto/"})
        if (std::filesystem::exists(std::string(folder) + file))
            return std::string(folder) + file;
    throw std::runtime_error(std::string(file) + " is not installed (scripts/install-deps installs it)");
}

std::filesystem::path DesktopFonts::proportionalFigures(const std::filesystem::path& file) {
    std::ifstream in(installed("DejaVuSans.ttf"), std::ios::binary);
    std::string font{std::istreambuf_iterator<char>(in), {}};
    // Loaded only to map the character one to its glyph index; the pixel size does not change that
    // index.
    const QRawFont raw(QByteArray::fromStdString(font), 22);
    const auto glyphs = raw.glyphIndexesForString(QStringLiteral("1"));
    // The hhea field at offset 34 counts the glyphs with horizontal metrics of their own; a glyph
    // at or past that count has no entry of its own to patch.
    if (glyphs.size() != 1 || glyphs[0] >= bigEndian(font, tableOffset(font, "hhea") + 34, 2))
        throw std::runtime_error("DejaVu Sans has no advance of its own for the figure one");
    // Its advance in the horizontal metrics: two of every four bytes, from the glyph's number on.
    const std::size_t at = tableOffset(font, "hmtx") + 4 * glyphs[0];
    // Sixty percent, rounded down by integer division: an advance of 1000 becomes 600, and one of
    // 1303 becomes 7818 / 10 = 781.
    const auto narrower = bigEndian(font, at, 2) * 6 / 10;
    // Written back high byte first, keeping the big-endian layout the advance was read in.
    font[at] = static_cast<char>(narrower >> 8);
    font[at + 1] = static_cast<char>(narrower & 0xFF);
    std::ofstream(file, std::ios::binary) << font;
    return file;
}

} // namespace pandrel::test
