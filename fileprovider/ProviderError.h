#pragma once

#include <exception>

namespace pandrel {

// The error handed to the file-provider system for an error of the service client: the client's
// errors that the file manager has a word for become file-provider errors (domain
// FileProviderErrorDomain, no further information); every other error passes through unchanged, the
// very same exception object. It never fails and changes nothing; no error in gives no error out.
//
// The file-provider codes the extension produces, and where:
//   -1000 notAuthenticated   the service answered 401 (providerError)
//   -1001 filenameCollision  the service answered 409 (providerError)
//   -1002 syncAnchorExpired  the change cursor expired in a change pass (WorkingSetEnumerator)
//   -1003 insufficientQuota  the service answered 400 with "storage limit" in its message (providerError)
//   -1004 serverUnreachable  the request failed in transport (providerError)
//   -1005 noSuchItem         the service answered 404 (providerError); the trash container has no
//                            enumerator; a web action that needs an item got none (FileProviderExtension)
//   -2005 cannotSynchronize  a new file with no bytes is offered for upload (FileProviderExtension)
//   -2010 excludedFromSync   a new item is excluded by name or kind (FileProviderExtension)
std::exception_ptr providerError(std::exception_ptr error);

} // namespace pandrel
