#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace pandrel::test {

// The fonts of a desktop, for a program started with FONTCONFIG_FILE set to what write() gives:
// fontconfig then knows these fonts and no others, and resolves the generic names as told.
struct DesktopFonts {
    std::vector<std::filesystem::path> files;
    QString sans; // what "sans-serif" (the desktop's font) resolves to
    QString mono; // what "monospace" (its fixed-width font) resolves to

    // Copies the files into `folder` and writes its configuration there; its path.
    std::filesystem::path write(const std::filesystem::path& folder) const;

    // The fonts of Debian's packages fonts-dejavu-core and fonts-noto-mono, which the tests need.
    static std::filesystem::path installed(const char* file);
    // DejaVu Sans with a figure one narrower than the others, as many desktop fonts have
    // proportional figures; written to `file`.
    static std::filesystem::path proportionalFigures(const std::filesystem::path& file);
};

} // namespace pandrel::test
