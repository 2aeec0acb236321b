#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view FileProviderErrorDomain = "FileProviderErrorDomain";
// The general domain of the platform's errors, for the few the file-provider domain has no code for.
inline constexpr std::string_view CocoaErrorDomain = "CocoaErrorDomain";
inline constexpr std::int64_t FeatureUnsupportedError = 3328;      // in CocoaErrorDomain
inline constexpr std::int64_t UserCancelledError = 3072;           // in CocoaErrorDomain
inline constexpr std::int64_t FileWriteInvalidFileNameError = 514; // in CocoaErrorDomain

// An error the system understands: a domain and a code, with no further information. Providers
// throw it or hand it to a completion handler as a std::exception_ptr; what() says what failed.
class FileProviderError : public std::runtime_error {
public:
    // The file-provider domain's codes, with the framework's values.
    enum class Code : std::int64_t {
        notAuthenticated = -1000,
        filenameCollision = -1001,
        syncAnchorExpired = -1002, // also: a page expired
        insufficientQuota = -1003,
        serverUnreachable = -1004,
        noSuchItem = -1005,
        deletionRejected = -1006,
        directoryNotEmpty = -1007,
        providerNotFound = -2001,
        providerTranslocated = -2002,
        olderExtensionVersionRunning = -2003,
        newerExtensionVersionFound = -2004,
        cannotSynchronize = -2005,
        nonEvictableChildren = -2006,
        unsyncedEdits = -2007,
        nonEvictable = -2008,
        versionNoLongerAvailable = -2009,
        excludedFromSync = -2010,
        domainDisabled = -2011,
    };

    // An error of the file-provider domain.
    explicit FileProviderError(Code code);
    // CocoaErrorDomain's feature-unsupported error.
    static FileProviderError featureUnsupported();
    // CocoaErrorDomain's user-cancelled error: the operation stopped because it was asked to.
    static FileProviderError userCancelled();
    // CocoaErrorDomain's invalid-file-name error: the server refuses the name an item was to get.
    static FileProviderError invalidFileName();

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    bool is(Code c) const {
        return domain_ == FileProviderErrorDomain && code_ == static_cast<std::int64_t>(c);
    }

    // The error inside, when `error` holds a FileProviderError; nullopt for any other error or none.
    static std::optional<FileProviderError> from(const std::exception_ptr& error);

    friend bool operator==(const FileProviderError& a, const FileProviderError& b) {
        return a.domain_ == b.domain_ && a.code_ == b.code_;
    }

private:
    FileProviderError(std::string_view domain, std::int64_t code, std::string_view description);

    std::string domain_;
    std::int64_t code_;
};

} // namespace platform
