/*
 * Implements the extension's item lookups, content fetches and enumerator choice, plus static
 * helpers for names and upload progress. Each asynchronous call wraps its completion handler in
 * Once, starts a service task on scope_ with the work and a failure handler, and returns a
 * progress at once; the task hands the work a client. A content fetch downloads into the domain's
 * downloads folder, limited by the item's recorded size, retries once with a fresh record when the
 * reply runs long, and cancels its task when its progress is cancelled.
 */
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

FileProviderExtension::FileProviderExtension(platform::FileProviderDomain domain)
    : domain_(std::move(domain)) {
    // Clears files an earlier run left in the downloads folder before any fetch starts;
    // removeLeftovers swallows its errors, so construction cannot fail here.
    ContentDownload::removeLeftovers(domain_.identifier);
}

std::shared_ptr<Progress> FileProviderExtension::performActionWithIdentifier(
    const platform::FileProviderExtensionActionIdentifier& actionIdentifier,
    const std::vector<FileProviderItemIdentifier>& itemIdentifiers,
    std::function<void(std::exception_ptr)> completionHandler) {
    return CustomActions::perform(domain_, scope_, actionIdentifier, itemIdentifiers,
                                  std::move(completionHandler));
}

std::shared_ptr<Progress>
FileProviderExtension::itemForIdentifier(const FileProviderItemIdentifier& identifier,
                                         const platform::FileProviderRequest&,
                                         std::function<void(Item, std::exception_ptr)> completionHandler) {
    // The root is answered synchronously with a RootItem: no service call, no task and no Once.
    if (identifier == platform::FileProviderRootContainerItemIdentifier) {
        completionHandler(std::make_shared<RootItem>(), nullptr);
        return std::make_shared<Progress>();
    }
    Once<Item, std::exception_ptr> done(std::move(completionHandler));
    startServiceTask(
        scope_,
        [identifier, done](const tovik::TovikAPI& api) {
            // api.item throws for an id the service lacks; the failure handler then answers with a
            // null item and the error.
            done(std::make_shared<FileProviderItem>(api.item(identifier)), nullptr);
        },
        [done](std::exception_ptr error) { done(nullptr, std::move(error)); });
    return std::make_shared<Progress>();
}

std::shared_ptr<Progress> FileProviderExtension::fetchContentsForItemWithIdentifier(
    const FileProviderItemIdentifier& identifier, const std::optional<platform::FileProviderItemVersion>&,
    const platform::FileProviderRequest&,
    std::function<void(std::optional<platform::URL>, Item, std::exception_ptr)> completionHandler) {
    // A progress of 100 units that jumps from 0 to 100 once the file is down; no partial units are
    // reported.
    auto progress = std::make_shared<Progress>(100);
    Once<std::optional<platform::URL>, Item, std::exception_ptr> done(std::move(completionHandler));
    auto task = startServiceTask(
        scope_,
        [identifier, progress, done, domain = domain_.identifier](const tovik::TovikAPI& api) {
            // The record comes first: its id gives the download link and its size the byte limit.
            auto record = api.item(identifier);
            auto download = [&](std::optional<std::uint64_t> maximum) {
                return ContentDownload::fetch(api.downloadLink(record.id), maximum, domain);
            };
            // A negative size reads as 0. With a limit of 0, any non-empty reply throws
            // LargerThanItem and takes the retry path, while an empty file downloads at once.
            auto size = [&] { return static_cast<std::uint64_t>(std::max<std::int64_t>(record.size, 0)); };
            std::filesystem::path file;
            try {
                file = download(size());
            } catch (const ContentDownload::LargerThanItem&) {
                // A larger version replaced the file since the lookup, or the record has no size
                // (it reads 0): once more, as it is now. A record that still says 0 has none, and
                // only the free space bounds its contents.
                record = api.item(identifier);
                // On the retry a size of 0 means no limit but free space, any other size is the
                // new limit; a second LargerThanItem goes to the failure handler.
                file = download(size() > 0 ? std::optional(size()) : std::nullopt);
            }
            // The item is built from the record as last fetched, so its metadata matches the
            // contents just downloaded.
            Item item = std::make_shared<FileProviderItem>(std::move(record));
            progress->setCompletedUnitCount(100);
            done(platform::URL::fileURL(file), std::move(item), nullptr);
        },
        [done](std::exception_ptr error) { done(std::nullopt, nullptr, std::move(error)); });
    // The handler holds a copy of the task, so cancelling the progress stops the transfer under
    // way.
    progress->setCancellationHandler([task] { task.cancel(); });
    return progress;
}

std::shared_ptr<platform::FileProviderEnumerator>
FileProviderExtension::enumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& container,
                                                            const platform::FileProviderRequest&) {
    // The working set gets its own enumerator; the root is a folder enumerator with no id, and any
    // other identifier is taken as a folder id.
    if (container == platform::FileProviderWorkingSetContainerItemIdentifier)
        return std::make_shared<WorkingSetEnumerator>(scope_);
    if (container == platform::FileProviderTrashContainerItemIdentifier)
        throw platform::FileProviderError(platform::FileProviderError::Code::noSuchItem);
    if (container == platform::FileProviderRootContainerItemIdentifier)
        return std::make_shared<FolderEnumerator>(std::nullopt, scope_);
    return std::make_shared<FolderEnumerator>(container, scope_);
}

bool FileProviderExtension::isExcludedName(const std::string& name) {
    return name == ".DS_Store" || name.starts_with("._") || name == "Icon\r" || name == ".localized";
}

std::int64_t FileProviderExtension::fileSize(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // An unreadable file reads as 0 rather than throwing, so uploadPercent can still answer.
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t FileProviderExtension::uploadPercent(std::int64_t held, const std::filesystem::path& file) {
    // Example: 50 held of 200 bytes gives 25; 200 of 200 is capped at 99; an unreadable file
    // divides by 1, so any held count of 99 or more gives 99.
    return std::min<std::int64_t>(held * 100 / std::max<std::int64_t>(fileSize(file), 1), 99);
}

std::string FileProviderExtension::conflictName(const std::string& name, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    // With a four-digit year the stamp is 31 bytes, which fits the 32-byte buffer with its
    // terminator.
    std::strftime(stamp, sizeof stamp, " (conflict %Y-%m-%d %H-%M-%S)", &local);
    // The extension is what follows the last dot, unless the name is all extension (".bashrc") or
    // the extension alone would leave no room.
    constexpr std::size_t limit = 255;
    const std::string_view suffix = stamp;
    // "report.pdf" keeps ".pdf" after the stamp; ".bashrc", a name with no dot, or an extension
    // too long to fit beside the stamp puts the stamp at the very end.
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot + suffix.size() >= limit)
        dot = name.size();
    // The stem is cut so that stem, stamp and extension total at most 255 bytes: a 300-byte name
    // with no dot keeps 224 bytes.
    std::size_t stem = std::min(dot, limit - suffix.size() - (name.size() - dot));
    // The loop runs only when the stem was cut, backing over UTF-8 continuation bytes so the cut
    // falls on a character's first byte.
    while (stem > 0 && stem < dot && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80)
        --stem; // never inside a character
    return name.substr(0, stem) + std::string(suffix) + name.substr(dot);
}

} // namespace pandrel
