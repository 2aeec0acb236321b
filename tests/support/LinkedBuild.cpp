/*
 * Gives a test its own build folder, linked entry by entry to the shared build.
 */
#include "tests/support/LinkedBuild.h"

namespace pandrel::test {

void linkBuild(const std::filesystem::path& build, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(build)) {
        // run/ is left out, so the script's state stays in the test's folder.
        if (entry.path().filename() != "run")
            std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    }
}

} // namespace pandrel::test
