/*
 * Declares the client's one exception type. It carries a Case, a status and a raw message, and
 * hands the text shown to the user to std::runtime_error.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovik {

// The one error the service client raises. what() is the text both programs show.
class APIError : public std::runtime_error {
public:
    enum class Case { server, transport, unauthorized, cursorExpired };

    static APIError server(std::int64_t status, std::string message);
    static APIError transport(std::string text);
    static APIError unauthorized();
    static APIError cursorExpired();

    Case kind() const { return case_; }
    std::int64_t status() const { return status_; } // server only; 0 otherwise
    const std::string& message() const { return message_; }
    std::string errorDescription() const { return what(); }

    // Equality ignores what(). Two unauthorized errors, or two cursorExpired errors, are always
    // equal, because their status is 0 and their message is empty.
    friend bool operator==(const APIError& a, const APIError& b) {
        return a.case_ == b.case_ && a.status_ == b.status_ && a.message_ == b.message_;
    }

private:
    // Private, so errors are built only through the factories, which keep status at 0 for every
    // case but server.
    APIError(Case c, std::int64_t status, std::string message, const std::string& text)
        : std::runtime_error(text), case_(c), status_(status), message_(std::move(message)) {}

    Case case_;
    std::int64_t status_;
    std::string message_;
};

} // namespace tovik
