#pragma once

#include "platform/fileprovider/FileProviderItemProtocol.h"
#include "platform/fileprovider/FileProviderPage.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Receives the items of one item enumeration. The provider calls didEnumerateItems any number of
// times and then exactly one of the two finish calls, from any thread.
class FileProviderEnumerationObserver {
public:
    virtual ~FileProviderEnumerationObserver() = default;

    virtual void didEnumerateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> updatedItems) = 0;
    // A page: the system asks again from it. None: the enumeration is complete.
    virtual void finishEnumeratingUpToPage(std::optional<FileProviderPage> nextPage) = 0;
    virtual void finishEnumeratingWithError(std::exception_ptr error) = 0;
};

} // namespace platform
