#pragma once

#include "platform/fileprovider/FileProviderCustomAction.h"
#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/fileprovider/FileProviderReplicatedExtension.h"
#include "platform/task/Task.h"

#include <cstdint>
#include <ctime>
#include <filesystem>

namespace pandrel {

// The vault's side of the file-provider domain: the system calls it to look items up, fetch
// contents, create, change and delete items, list containers and run the custom actions. It
// keeps nothing but its domain and the scope of its tasks: each call builds a fresh client from the
// stored server and session, returns its progress at once and answers through its completion
// handler, exactly once whatever throws, from a task of its own, with every error of the service
// mapped by providerError. Cancelling a call's progress, or invalidating the extension, stops the
// transfers under way (the answer is then FileProviderError::userCancelled()).
class FileProviderExtension : public platform::FileProviderReplicatedExtension,
                              public platform::FileProviderCustomAction {
public:
    // Removes the downloads of the domain that no host took (a crash mid-fetch).
    explicit FileProviderExtension(platform::FileProviderDomain domain);

    const platform::FileProviderDomain& domain() const { return domain_; }

    std::shared_ptr<platform::Progress>
    performActionWithIdentifier(const platform::FileProviderExtensionActionIdentifier& actionIdentifier,
                                const std::vector<platform::FileProviderItemIdentifier>& itemIdentifiers,
                                std::function<void(std::exception_ptr)> completionHandler) override;

    // Stops every call and enumeration under way; later ones stop at once.
    void invalidate() override { scope_.cancel(); }

    // The root container is answered at once, on the calling thread.
    std::shared_ptr<platform::Progress>
    itemForIdentifier(const platform::FileProviderItemIdentifier& identifier,
                      const platform::FileProviderRequest& request,
                      std::function<void(Item, std::exception_ptr)> completionHandler) override;

    // The requested version is not looked at: the service holds one version of each file.
    std::shared_ptr<platform::Progress> fetchContentsForItemWithIdentifier(
        const platform::FileProviderItemIdentifier& identifier,
        const std::optional<platform::FileProviderItemVersion>& requestedVersion,
        const platform::FileProviderRequest& request,
        std::function<void(std::optional<platform::URL>, Item, std::exception_ptr)> completionHandler)
        override;

    // Names the desktop keeps for itself are excluded at once (-2010).
    std::shared_ptr<platform::Progress> createItemBasedOnTemplate(
        Item itemTemplate, platform::FileProviderItemFields fields,
        const std::optional<platform::URL>& contents, platform::FileProviderCreateItemOptions options,
        const platform::FileProviderRequest& request, ItemCompletion completionHandler) override;

    // Moves, then renames, then uploads new contents; the first failure ends it.
    std::shared_ptr<platform::Progress> modifyItem(Item item,
                                                   const platform::FileProviderItemVersion& baseVersion,
                                                   platform::FileProviderItemFields changedFields,
                                                   const std::optional<platform::URL>& newContents,
                                                   platform::FileProviderModifyItemOptions options,
                                                   const platform::FileProviderRequest& request,
                                                   ItemCompletion completionHandler) override;

    // An item the service no longer knows counts as deleted.
    std::shared_ptr<platform::Progress>
    deleteItemWithIdentifier(const platform::FileProviderItemIdentifier& identifier,
                             const platform::FileProviderItemVersion& baseVersion,
                             platform::FileProviderDeleteItemOptions options,
                             const platform::FileProviderRequest& request,
                             std::function<void(std::exception_ptr)> completionHandler) override;

    // The trash has none (FileProviderError noSuchItem).
    std::shared_ptr<platform::FileProviderEnumerator>
    enumeratorForContainerItemIdentifier(const platform::FileProviderItemIdentifier& containerItemIdentifier,
                                         const platform::FileProviderRequest& request) override;

    // Whether a new item of this name stays on this computer only: ".DS_Store", "._*", "Icon\r",
    // ".localized".
    static bool isExcludedName(const std::string& name);
    // Bytes of a local file; 0 when it cannot be read.
    static std::int64_t fileSize(const std::filesystem::path& file);
    // The progress of an upload of `file` of which the server holds `held` bytes: a percentage
    // that stays below 100 until the upload has returned.
    static std::int64_t uploadPercent(std::int64_t held, const std::filesystem::path& file);
    // The name under which contents that met a newer version on the service go up beside it:
    // "<name> (conflict <yyyy-mm-dd hh-mm-ss>).<ext>" in local time, at most 255 bytes.
    static std::string conflictName(const std::string& name, std::time_t when);

private:
    platform::FileProviderDomain domain_;
    platform::TaskScope scope_;
};

} // namespace pandrel
