#include "devservice/Store.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace pandrel::devservice {

namespace fs = std::filesystem;

Store::Store(const std::optional<fs::path>& data) {
    if (data) {
        root_ = *data;
    } else {
        std::string pattern = (fs::temp_directory_path() / "devservice-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        temporary_ = true;
    }
    for (const char* folder : {"blobs", "uploads", "sink"})
        fs::create_directories(root_ / folder);
    load();
}

Store::~Store() {
    if (temporary_) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

void Store::load() {
    const fs::path file = root_ / "state.json";
    if (temporary_ || !fs::exists(file)) {
        state_ = State::fresh();
        return;
    }
    std::ifstream in(file);
    try {
        state_ = State::fromJson(nlohmann::json::parse(in));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("cannot read " + file.string() + ": " + e.what());
    }
    // The bytes on disk are what an upload holds, whatever the state last said.
    for (auto& [id, upload] : state_.uploads) {
        std::error_code missing;
        const auto size = static_cast<std::int64_t>(fs::file_size(this->upload(id), missing));
        upload.offset = missing ? 0 : std::min(size, upload.length);
    }
}

void Store::save() const {
    if (temporary_)
        return;
    const fs::path file = root_ / "state.json";
    const fs::path temp = root_ / "state.json.new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << state_.toJson().dump(1);
        if (!out.flush())
            throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, file);
}

} // namespace pandrel::devservice
