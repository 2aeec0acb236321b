#pragma once

#include "platform/fileprovider/FileProviderEnumerator.h"
#include "platform/fileprovider/FileProviderItemFields.h"
#include "platform/fileprovider/FileProviderItemOptions.h"
#include "platform/fileprovider/FileProviderItemProtocol.h"
#include "platform/fileprovider/Progress.h"
#include "platform/url/URL.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Who asked for an operation, and what the system keeps for it. The system fills it in; a provider
// may ignore it.
struct FileProviderRequest {
    // A create whose answer was lost (a crash, a hang) is tried again. Before a new item's contents
    // go up, the provider hands `recordCreation` its record of the item the server is about to make
    // and that item's identifier (what it throws stops the create there). The system keeps both
    // with its item: it passes the record back as `creation` when it tries the same create again,
    // so that the provider finds the item made before instead of making another, and it knows the
    // item by its identifier when the server reports it before the create has answered. It refuses
    // the identifier of an item it has already: a new item's is one it has never seen. The record
    // is empty when the upload goes over an item that exists (with the may-already-exist option):
    // nothing new is made that a later try could find. `creation` is empty on a first try.
    std::string creation;
    std::function<void(const std::string& record, const FileProviderItemIdentifier& item)> recordCreation;
};

// A provider's side of a domain: the system calls it whenever it needs the domain's items, and
// keeps the local copies itself. The program creates one for its domain when the system loads it.
// Each operation returns a progress object at once and calls its completion handler exactly once,
// possibly later and from another thread; an error travels as a std::exception_ptr (usually a
// FileProviderError), and the other arguments are then empty.
class FileProviderReplicatedExtension {
public:
    using Item = std::shared_ptr<FileProviderItemProtocol>;
    // item, fields the provider could not store yet, whether the system must fetch the contents again
    using ItemCompletion = std::function<void(Item, FileProviderItemFields stillPendingFields,
                                              bool shouldFetchContent, std::exception_ptr)>;

    virtual ~FileProviderReplicatedExtension() = default;

    // The system is done with the provider; calls may still be running.
    virtual void invalidate() = 0;

    virtual std::shared_ptr<Progress>
    itemForIdentifier(const FileProviderItemIdentifier& identifier, const FileProviderRequest& request,
                      std::function<void(Item, std::exception_ptr)> completionHandler) = 0;

    // The contents as a local file that the system takes over, with the item they belong to.
    virtual std::shared_ptr<Progress> fetchContentsForItemWithIdentifier(
        const FileProviderItemIdentifier& identifier,
        const std::optional<FileProviderItemVersion>& requestedVersion, const FileProviderRequest& request,
        std::function<void(std::optional<URL> fileContents, Item, std::exception_ptr)> completionHandler) = 0;

    // A new item like `itemTemplate` (contents: a local file, absent for a folder); the completion
    // carries the item as the server now holds it.
    virtual std::shared_ptr<Progress>
    createItemBasedOnTemplate(Item itemTemplate, FileProviderItemFields fields,
                              const std::optional<URL>& contents, FileProviderCreateItemOptions options,
                              const FileProviderRequest& request, ItemCompletion completionHandler) = 0;

    // `item` carries the new values of the changed fields (new contents: a local file).
    virtual std::shared_ptr<Progress>
    modifyItem(Item item, const FileProviderItemVersion& baseVersion, FileProviderItemFields changedFields,
               const std::optional<URL>& newContents, FileProviderModifyItemOptions options,
               const FileProviderRequest& request, ItemCompletion completionHandler) = 0;

    virtual std::shared_ptr<Progress>
    deleteItemWithIdentifier(const FileProviderItemIdentifier& identifier,
                             const FileProviderItemVersion& baseVersion,
                             FileProviderDeleteItemOptions options, const FileProviderRequest& request,
                             std::function<void(std::exception_ptr)> completionHandler) = 0;

    // The enumerator of a container (the working set included), answered at once; throws a
    // FileProviderError for a container that has none.
    virtual std::shared_ptr<FileProviderEnumerator>
    enumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& containerItemIdentifier,
                                         const FileProviderRequest& request) = 0;
};

} // namespace platform
