/*
 * Builds the message of a DecodingError from its kind, its key path joined with dots and its
 * description; for keyNotFound at {"user", "Index 0", "name"} it reads "The data couldn't be read:
 * missing member at user.Index 0.name (...)", and an empty path drops the " at" part.
 */
#include "platform/json/DecodingError.h"

namespace platform {
namespace {

const char* kindText(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::keyNotFound:
        return "missing member";
    case DecodingError::Kind::valueNotFound:
        return "null where a value is required";
    case DecodingError::Kind::typeMismatch:
        return "wrong type";
    case DecodingError::Kind::dataCorrupted:
        return "unreadable value";
    }
    // Reached only for a value outside the four enumerators.
    return "unreadable value";
}

std::string joinPath(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& key : path) {
        if (!out.empty())
            out += '.';
        out += key;
    }
    return out;
}

} // namespace

DecodingError::DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription)
    : std::runtime_error("The data couldn't be read: " + std::string(kindText(kind)) +
                         (codingPath.empty() ? std::string() : " at " + joinPath(codingPath)) + " (" +
                         debugDescription + ")"),
      kind_(kind), codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription)) {}

std::string DecodingError::pathString() const {
    return joinPath(codingPath_);
}

} // namespace platform
