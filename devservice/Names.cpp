/*
 * Checks item names and builds numbered variants of a name for duplicates.
 */
#include "devservice/Names.h"

#include "devservice/HttpError.h"

#include <algorithm>

namespace pandrel::devservice {

void Names::check(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        throw HttpError::badRequest("the name \"" + name + "\" cannot be used");
    if (name.size() > 255)
        throw HttpError::badRequest("the name is longer than 255 bytes");
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // Bytes 0x00 to 0x1F and 0x7F are refused, while bytes above 0x7F are allowed, so UTF-8
        // names pass.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/';
    });
    if (control)
        throw HttpError::badRequest("a name cannot hold a slash or a control character");
}

std::string Names::numbered(const std::string& name, int number) {
    const auto dot = name.rfind('.');
    // dot > 0 keeps a leading dot in the stem: ".env" gives ".env (2)", "a.tar.gz" gives "a.tar
    // (2).gz" and "report" gives "report (2)".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return stem + " (" + std::to_string(number) + ")" + extension;
}

} // namespace pandrel::devservice
