#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace pandrel::bench {

// A private HOME and XDG folders for as long as it lives, so that a benchmark never touches the
// user's own settings or files.
class TemporaryHome {
public:
    TemporaryHome() {
        auto home = (std::filesystem::temp_directory_path() / "pandrel-bench-XXXXXX").string();
        if (!mkdtemp(home.data()))
            throw std::runtime_error("cannot make a temporary home");
        path_ = home;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    }
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    std::filesystem::path path_;
};

} // namespace pandrel::bench
