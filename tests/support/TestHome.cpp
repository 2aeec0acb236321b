/*
 * Makes one temporary home for the whole test program and points HOME and the XDG variables into
 * it. reset rebuilds its five folders empty for each test, and TearDown deletes the whole tree.
 */
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pandrel::test {
namespace {

// A function-local static, so SetUp, TearDown, root and reset share one path; it stays empty until
// SetUp runs.
std::filesystem::path& rootPath() {
    static std::filesystem::path p;
    return p;
}

} // namespace

void TestHome::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pandrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the folder it created.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary home");
    rootPath() = pattern;
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (rootPath() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (rootPath() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (rootPath() / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (rootPath() / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (rootPath() / "runtime").c_str(), 1);
    reset();
}

void TestHome::TearDown() {
    std::error_code ec;
    // Errors are discarded, so a failed removal never fails the program.
    std::filesystem::remove_all(rootPath(), ec);
}

const std::filesystem::path& TestHome::root() {
    return rootPath();
}

void TestHome::reset() {
    for (const char* dir : {"config", "data", "cache", "state", "runtime"}) {
        std::error_code ec;
        std::filesystem::remove_all(rootPath() / dir, ec);
        std::filesystem::create_directories(rootPath() / dir);
    }
    // Owner-only access (0700), as the XDG runtime directory must have.
    std::filesystem::permissions(rootPath() / "runtime", std::filesystem::perms::owner_all);
}

} // namespace pandrel::test
