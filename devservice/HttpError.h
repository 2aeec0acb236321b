#pragma once

#include <stdexcept>
#include <string>

namespace pandrel::devservice {

// A request the service refuses: the status and the text of its {"error": ...} reply.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}

    int status() const { return status_; }

    static HttpError badRequest(const std::string& m) { return {400, m}; }
    static HttpError notFound(const std::string& m) { return {404, m}; }
    static HttpError conflict(const std::string& m) { return {409, m}; }

private:
    int status_;
};

} // namespace pandrel::devservice
