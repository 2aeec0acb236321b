#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Why a JSON value could not be read as a record, and where: the keys (and "Index N" for array
// elements) that lead from the top of the document to the member.
class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& codingPath() const { return codingPath_; }
    const std::string& debugDescription() const { return debugDescription_; }
    std::string pathString() const;

private:
    Kind kind_;
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
};

} // namespace platform
