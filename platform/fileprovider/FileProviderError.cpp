/*
 * Builds FileProviderError values. Every constructor ends in the private one, which stores the
 * domain and code and makes what() the description followed by the domain and code in parentheses.
 * The public Code constructor takes its text from describe, and the three static factories use
 * fixed CocoaErrorDomain codes and texts. from unwraps a std::exception_ptr by rethrowing it and
 * catching only FileProviderError.
 */
#include "platform/fileprovider/FileProviderError.h"

namespace platform {
namespace {

std::string_view describe(FileProviderError::Code code) {
    using enum FileProviderError::Code;
    switch (code) {
    case notAuthenticated:
        return "You are not signed in.";
    case filenameCollision:
        return "An item with this name already exists.";
    case syncAnchorExpired:
        return "The list of changes has expired and must be read again.";
    case insufficientQuota:
        return "There is not enough storage left.";
    case serverUnreachable:
        return "The server cannot be reached.";
    case noSuchItem:
        return "The item no longer exists.";
    case deletionRejected:
        return "The item cannot be deleted.";
    case directoryNotEmpty:
        return "The folder is not empty.";
    case providerNotFound:
        return "The file provider is not available.";
    case providerTranslocated:
        return "The file provider was moved and cannot run.";
    case olderExtensionVersionRunning:
        return "An older version of the file provider is running.";
    case newerExtensionVersionFound:
        return "A newer version of the file provider was found.";
    case cannotSynchronize:
        return "The item cannot be synchronised.";
    case nonEvictableChildren:
        return "Some items in the folder cannot be removed from this computer.";
    case unsyncedEdits:
        return "The item has changes that are not synchronised yet.";
    case nonEvictable:
        return "The item cannot be removed from this computer.";
    case versionNoLongerAvailable:
        return "This version of the item is no longer available.";
    case excludedFromSync:
        return "The item is not synchronised.";
    case domainDisabled:
        return "The location is turned off.";
    }
    // Every enumerator returns inside the switch, so this line is reached only for a Code cast
    // from an int64 no enumerator names.
    return "The file provider failed.";
}

// For example, noSuchItem gives "The item no longer exists. (FileProviderErrorDomain -1005)", so
// what() always shows the domain and code.
std::string withCode(std::string_view description, std::string_view domain, std::int64_t code) {
    return std::string(description) + " (" + std::string(domain) + " " + std::to_string(code) + ")";
}

} // namespace

FileProviderError::FileProviderError(Code code)
    : FileProviderError(FileProviderErrorDomain, static_cast<std::int64_t>(code), describe(code)) {}

FileProviderError FileProviderError::featureUnsupported() {
    return FileProviderError(CocoaErrorDomain, FeatureUnsupportedError, "This action is not supported.");
}

FileProviderError FileProviderError::userCancelled() {
    return FileProviderError(CocoaErrorDomain, UserCancelledError, "The operation was cancelled.");
}

FileProviderError FileProviderError::invalidFileName() {
    return FileProviderError(CocoaErrorDomain, FileWriteInvalidFileNameError, "The name cannot be used.");
}

// what() gets its full text here, while domain_ and code_ keep the parts that is() and operator==
// compare.
FileProviderError::FileProviderError(std::string_view domain, std::int64_t code, std::string_view description)
    : std::runtime_error(withCode(description, domain, code)), domain_(domain), code_(code) {}

std::optional<FileProviderError> FileProviderError::from(const std::exception_ptr& error) {
    // This check must come first, because std::rethrow_exception on a null pointer is undefined
    // behaviour.
    if (!error)
        return std::nullopt;
    // Rethrowing is the only way to see the type inside an exception_ptr. A FileProviderError is
    // returned as a copy, and any other type gives nullopt, so nothing escapes this function.
    try {
        std::rethrow_exception(error);
    } catch (const FileProviderError& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace platform
