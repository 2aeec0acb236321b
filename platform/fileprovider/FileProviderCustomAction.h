#pragma once

#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/fileprovider/Progress.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Names an action the provider offers in the file manager's menu of its items.
using FileProviderExtensionActionIdentifier = std::string;

// A provider's own actions on items the user chose. The call returns a progress object at once and
// calls its completion handler exactly once, possibly later and from another thread.
class FileProviderCustomAction {
public:
    virtual ~FileProviderCustomAction() = default;

    virtual std::shared_ptr<Progress>
    performActionWithIdentifier(const FileProviderExtensionActionIdentifier& actionIdentifier,
                                const std::vector<FileProviderItemIdentifier>& itemIdentifiers,
                                std::function<void(std::exception_ptr)> completionHandler) = 0;
};

} // namespace platform
