/*
 * Builds each case of APIError. server and transport copy their text before moving it into the
 * message, because the same text is also what(). unauthorized and cursorExpired have no message
 * and show fixed text.
 */
#include "kit/client/APIError.h"

namespace tovik {

APIError APIError::server(std::int64_t status, std::string message) {
    std::string text = message;
    return APIError(Case::server, status, std::move(message), text);
}

APIError APIError::transport(std::string text) {
    std::string shown = text;
    return APIError(Case::transport, 0, std::move(text), shown);
}

APIError APIError::unauthorized() {
    return APIError(Case::unauthorized, 0, {}, "You are signed out. Sign in again.");
}

APIError APIError::cursorExpired() {
    return APIError(Case::cursorExpired, 0, {}, "Sync needs to start over.");
}

} // namespace tovik
