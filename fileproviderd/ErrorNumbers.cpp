/*
 * Maps an exception to the errno a file-system reply carries. Provider errors in three
 * Cocoa-domain cases give ENOTSUP, ECANCELED or EINVAL, otherwise the number of the first matching
 * table entry, or EIO; other exceptions are rethrown to read an SQLite error's own number or a
 * positive generic or system error code, and anything else is EIO.
 */
#include "fileproviderd/ErrorNumbers.h"

#include "fileproviderd/SQLite.h"
#include "platform/fileprovider/FileProviderError.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform::fileproviderd {
namespace {

using Code = FileProviderError::Code;

// Searched in order, the first code that e->is accepts wins; several codes share EIO, EBUSY, EPERM
// or ENODEV, so the number alone cannot tell them apart.
constexpr std::pair<Code, int> table[] = {
    {Code::notAuthenticated, EACCES},
    {Code::filenameCollision, EEXIST},
    {Code::syncAnchorExpired, EIO},
    {Code::insufficientQuota, EDQUOT},
    {Code::serverUnreachable, ENETUNREACH},
    {Code::noSuchItem, ENOENT},
    {Code::deletionRejected, EPERM},
    {Code::directoryNotEmpty, ENOTEMPTY},
    {Code::providerNotFound, ENODEV},
    {Code::cannotSynchronize, EIO},
    {Code::nonEvictableChildren, EBUSY},
    {Code::unsyncedEdits, EBUSY},
    {Code::nonEvictable, EBUSY},
    {Code::versionNoLongerAvailable, ESTALE},
    {Code::excludedFromSync, EPERM},
    {Code::domainDisabled, ENODEV},
};

} // namespace

int errnoFor(const std::exception_ptr& error) {
    // A null pointer means success and is answered as 0.
    if (!error)
        return 0;
    if (auto e = FileProviderError::from(error)) {
        // These Cocoa codes are tested before the table, so they never fall back to EIO.
        if (e->domain() == CocoaErrorDomain && e->code() == FeatureUnsupportedError)
            return ENOTSUP;
        if (e->domain() == CocoaErrorDomain && e->code() == UserCancelledError)
            return ECANCELED; // a transfer stopped because its domain went away
        if (e->domain() == CocoaErrorDomain && e->code() == FileWriteInvalidFileNameError)
            return EINVAL;
        for (auto [code, number] : table)
            if (e->is(code))
                return number;
        return EIO;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SQLiteError& e) {
        return e.errorNumber();
    } catch (const std::system_error& e) {
        const auto& category = e.code().category();
        // A zero or negative value, or one of any other category, falls through to EIO.
        if ((category == std::generic_category() || category == std::system_category()) &&
            e.code().value() > 0)
            return e.code().value();
    } catch (...) {
    }
    return EIO;
}

} // namespace platform::fileproviderd
