#include "fileprovider/FileProviderExtension.h"

#include "fileprovider/ContentDownload.h"
#include "fileprovider/CustomActions.h"
#include "fileprovider/FileProviderItem.h"
#include "fileprovider/FolderEnumerator.h"
#include "fileprovider/ProviderError.h"
#include "fileprovider/RootItem.h"
#include "fileprovider/ServiceTask.h"
#include "fileprovider/WorkingSetEnumerator.h"
#include "kit/model/VaultItem.h"
#include "platform/fileprovider/FileProviderError.h"

#include <algorithm>
#include <system_error>

namespace pandrel {

using platform::FileProviderItemIdentifier;
using platform::Progress;

std::shared_ptr<Progress> FileProviderExtension::performActionWithIdentifier(
    const platform::FileProviderExtensionActionIdentifier& actionIdentifier,
    const std::vector<FileProviderItemIdentifier>& itemIdentifiers,
    std::function<void(std::exception_ptr)> completionHandler) {
    return CustomActions::perform(domain_, actionIdentifier, itemIdentifiers, std::move(completionHandler));
}

std::shared_ptr<Progress>
FileProviderExtension::itemForIdentifier(const FileProviderItemIdentifier& identifier,
                                         const platform::FileProviderRequest&,
                                         std::function<void(Item, std::exception_ptr)> completionHandler) {
    if (identifier == platform::FileProviderRootContainerItemIdentifier) {
        completionHandler(std::make_shared<RootItem>(), nullptr);
        return std::make_shared<Progress>();
    }
    startServiceTask([identifier, completionHandler](const tovik::TovikAPI& api) {
        Item item;
        auto error = failureOf([&] { item = std::make_shared<FileProviderItem>(api.item(identifier)); });
        completionHandler(error ? nullptr : item, providerError(error));
    });
    return std::make_shared<Progress>();
}

std::shared_ptr<Progress> FileProviderExtension::fetchContentsForItemWithIdentifier(
    const FileProviderItemIdentifier& identifier, const std::optional<platform::FileProviderItemVersion>&,
    const platform::FileProviderRequest&,
    std::function<void(std::optional<platform::URL>, Item, std::exception_ptr)> completionHandler) {
    auto progress = std::make_shared<Progress>(100);
    startServiceTask([identifier, progress, completionHandler](const tovik::TovikAPI& api) {
        std::optional<platform::URL> contents;
        Item item;
        auto error = failureOf([&] {
            auto record = api.item(identifier);
            auto link = api.downloadLink(record.id);
            const auto size = record.size;
            item = std::make_shared<FileProviderItem>(std::move(record));
            contents = platform::URL::fileURL(ContentDownload::fetch(link, size));
            progress->setCompletedUnitCount(100);
        });
        if (error)
            completionHandler(std::nullopt, nullptr, providerError(error));
        else
            completionHandler(std::move(contents), std::move(item), nullptr);
    });
    return progress;
}

std::shared_ptr<platform::FileProviderEnumerator>
FileProviderExtension::enumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& container,
                                                            const platform::FileProviderRequest&) {
    if (container == platform::FileProviderWorkingSetContainerItemIdentifier)
        return std::make_shared<WorkingSetEnumerator>();
    if (container == platform::FileProviderTrashContainerItemIdentifier)
        throw platform::FileProviderError(platform::FileProviderError::Code::noSuchItem);
    if (container == platform::FileProviderRootContainerItemIdentifier)
        return std::make_shared<FolderEnumerator>(std::nullopt);
    return std::make_shared<FolderEnumerator>(container);
}

bool FileProviderExtension::isExcludedName(const std::string& name) {
    return name == ".DS_Store" || name.starts_with("._") || name == "Icon\r" || name == ".localized";
}

std::int64_t FileProviderExtension::fileSize(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t FileProviderExtension::uploadPercent(std::int64_t held, const std::filesystem::path& file) {
    return std::min<std::int64_t>(held * 100 / std::max<std::int64_t>(fileSize(file), 1), 99);
}

} // namespace pandrel
