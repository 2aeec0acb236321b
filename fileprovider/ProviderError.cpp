/*
 * Turns service client errors into the system's file-provider error codes where a code fits. Any
 * other exception, or an unmapped service error, is returned exactly as given.
 */
#include "fileprovider/ProviderError.h"

#include "kit/client/APIError.h"
#include "platform/fileprovider/FileProviderError.h"

#include <optional>

namespace pandrel {
namespace {

using Code = platform::FileProviderError::Code;

std::optional<Code> codeFor(const tovik::APIError& error) {
    switch (error.kind()) {
    case tovik::APIError::Case::server:
        // Only a 400 whose message mentions the storage limit means quota; every other 400 keeps
        // the original error.
        if (error.status() == 400 && error.message().find("storage limit") != std::string::npos)
            return Code::insufficientQuota;
        if (error.status() == 404)
            return Code::noSuchItem;
        if (error.status() == 409)
            return Code::filenameCollision;
        return std::nullopt;
    case tovik::APIError::Case::transport:
        return Code::serverUnreachable;
    case tovik::APIError::Case::unauthorized:
        return Code::notAuthenticated;
    case tovik::APIError::Case::cursorExpired:
        // An expired cursor keeps the original error.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::exception_ptr providerError(std::exception_ptr error) {
    // A null pointer is returned as null.
    if (!error)
        return error;
    try {
        // Rethrowing is the way to inspect the stored type; anything that is not an APIError is
        // caught and falls through unchanged.
        std::rethrow_exception(error);
    } catch (const tovik::APIError& apiError) {
        if (auto code = codeFor(apiError))
            return std::make_exception_ptr(platform::FileProviderError(*code));
    } catch (...) {
    }
    return error;
}

} // namespace pandrel
