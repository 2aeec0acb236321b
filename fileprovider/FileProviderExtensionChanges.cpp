// The operations of FileProviderExtension that change the vault: create, modify and delete.
#include "fileprovider/CreationRecord.h"
#include "fileprovider/FileProviderExtension.h"
#include "fileprovider/FileProviderItem.h"
#include "fileprovider/ProviderError.h"
#include "fileprovider/ServiceTask.h"
#include "kit/model/CreatedUpload.h"
#include "kit/model/Folder.h"
#include "kit/model/VaultItem.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"
#include "platform/uttype/UTType.h"

#include <ctime>
#include <set>
#include <stdexcept>

namespace pandrel {
namespace {

using platform::FileProviderError;
using platform::FileProviderItemFields;
using platform::Progress;
using platform::UTType;
using Item = platform::FileProviderReplicatedExtension::Item;
using ItemCompletion = platform::FileProviderReplicatedExtension::ItemCompletion;
using Parent = std::optional<std::string>;

// The parent as the service knows it: the root container is no parent at all.
Parent serviceParent(const platform::FileProviderItemIdentifier& identifier) {
    if (identifier == platform::FileProviderRootContainerItemIdentifier)
        return std::nullopt;
    return identifier;
}

// The service refuses a name it cannot hold with 400 (a full vault aside): the name is at fault,
// not the service, and the system says so.
template <class Call>
auto naming(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const tovik::APIError& e) {
        if (e.kind() == tovik::APIError::Case::server && e.status() == 400 &&
            e.message().find("storage limit") == std::string::npos)
            throw FileProviderError::invalidFileName();
        throw;
    }
}

Item lookUp(const tovik::TovikAPI& api, const std::string& id) {
    return std::make_shared<FileProviderItem>(api.item(id));
}

// What a change answers: the item as the service now has it, and whether the contents the system
// holds are not the item's (they went up beside it), so that it fetches them again.
struct Changed {
    Item item;
    bool fetchContents = false;
};

// Runs `body` for the item on a task of `scope` and answers with what it gives, or with the
// mapped error. Cancelling `progress` stops it.
template <class Body>
void answerItem(const platform::TaskScope& scope, const std::shared_ptr<Progress>& progress,
                ItemCompletion completion, Body body) {
    Once<Item, FileProviderItemFields, bool, std::exception_ptr> done(std::move(completion));
    auto task = startServiceTask(
        scope,
        [done, body = std::move(body)](const tovik::TovikAPI& api) {
            Changed changed = body(api);
            done(std::move(changed.item), FileProviderItemFields::none, changed.fetchContents, nullptr);
        },
        [done](std::exception_ptr error) {
            done(nullptr, FileProviderItemFields::none, false, std::move(error));
        });
    progress->setCancellationHandler([task] { task.cancel(); });
}

std::function<void(std::int64_t)> reportUploadProgress(std::shared_ptr<Progress> progress,
                                                       std::filesystem::path file) {
    return [progress = std::move(progress), file = std::move(file)](std::int64_t held) {
        progress->setCompletedUnitCount(FileProviderExtension::uploadPercent(held, file));
    };
}

struct NewItem {
    std::string name;
    Parent parent;
    UTType type;
    std::optional<platform::URL> contents;
    bool replace;
    std::string creation; // the system's record of the file an earlier try was making
    std::function<void(const std::string&, const std::string&)> recordCreation;
};

Changed createRemoteItem(const tovik::TovikAPI& api, const NewItem& n,
                         const std::shared_ptr<Progress>& progress) {
    if (n.type.conforms(UTType::folder()))
        return {lookUp(api, naming([&] { return api.createFolder(n.name, n.parent); }).id)};
    if (!n.contents)
        throw FileProviderError(FileProviderError::Code::excludedFromSync);
    for (const auto& excluded : {UTType::symbolicLink(), UTType::package(), UTType::aliasFile()})
        if (n.type.conforms(excluded))
            throw FileProviderError(FileProviderError::Code::excludedFromSync);
    const auto file = n.contents->filePath();
    if (FileProviderExtension::fileSize(file) < 1)
        throw FileProviderError(FileProviderError::Code::cannotSynchronize);
    if (auto record = CreationRecord::read(n.creation))
        if (auto made = record->madeFile(api, n.name, n.parent)) {
            progress->setCompletedUnitCount(100);
            return {std::make_shared<FileProviderItem>(std::move(*made))};
        }
    // The system keeps what identifies the new file before its contents go, and refuses an id it
    // knows already, so that a later try never takes an existing file for the one made. A new
    // file's upload names a file the service has never had; only with the may-already-exist option
    // may it name the file of that name, which the upload goes over: then nothing is recorded that
    // a later try could find, and it sends the contents again.
    auto id = api.uploadToVault(file, n.name, n.parent, n.replace, reportUploadProgress(progress, file),
                                [&](const tovik::CreatedUpload& opened) {
                                    auto record = CreationRecord::of(opened, n.parent);
                                    const bool exists = n.replace && record.fileExists(api);
                                    if (n.recordCreation)
                                        n.recordCreation(exists ? "" : record.text(), record.file);
                                });
    progress->setCompletedUnitCount(100);
    return {lookUp(api, id)};
}

struct Modification {
    std::string id;
    std::string name;
    Parent parent;
    bool isFolder;
    FileProviderItemFields changed;
    std::optional<platform::URL> contents;
    std::string baseContents; // the content version the new contents started from; empty: unknown
};

// Whether the service's item is still the one the new contents replace: under the name and in the
// folder the system gave, live, at the content version the contents started from (any version when
// that is unknown).
bool holdsItsPlace(const tovik::VaultItem& item, const Modification& m) {
    return !item.trashed && item.name == m.name && item.parentId == m.parent &&
           (m.baseContents.empty() || item.contentVersion == m.baseContents);
}

// The path in the vault of an item named `name` in `folder`, for the log ("Docs/report.txt"): its
// folders looked up on the service, a few dozen at most ("…/" then stands for those left).
std::string pathInVault(const tovik::TovikAPI& api, const std::string& name, Parent folder) {
    constexpr std::size_t deepest = 64;
    std::string path = name;
    std::set<std::string> seen;
    while (folder) {
        if (seen.size() == deepest || !seen.insert(*folder).second)
            return "…/" + path;
        try {
            auto above = api.item(*folder);
            path = above.name + "/" + path;
            folder = std::move(above.parentId);
        } catch (const std::exception&) {
            return "…/" + path;
        }
    }
    return path;
}

// The service named another file than the item as the one an upload by name would replace.
struct AnotherFileHasTheName {};

// Sends new contents of the file. An upload goes by name, so they replace the service's only while
// the item still holds its place, checked right before they go, and only when the service names the
// item itself as the file they replace: otherwise another device changed, renamed, moved or deleted
// it first, and ours go up beside the file of that name as a conflict copy, so that nothing is lost
// and no other file is written over. True when they went beside it.
bool uploadContents(const tovik::TovikAPI& api, const Modification& m,
                    const std::shared_ptr<Progress>& progress) {
    const auto file = m.contents->filePath();
    if (holdsItsPlace(api.item(m.id), m)) {
        try {
            // The check relies on the service: its answer to opening an upload that replaces names
            // the file the upload will replace, and completing the upload replaces that one.
            api.uploadToVault(file, m.name, m.parent, true, reportUploadProgress(progress, file),
                              [&](const tovik::CreatedUpload& opened) {
                                  if (opened.files.front().fileId != m.id)
                                      throw AnotherFileHasTheName{};
                              });
            return false;
        } catch (const AnotherFileHasTheName&) {
            // The name changed hands after the check.
        }
    }
    const auto copy = FileProviderExtension::conflictName(m.name, std::time(nullptr));
    api.uploadToVault(file, copy, m.parent, false, reportUploadProgress(progress, file));
    platform::Log::line("Pandrel: " + pathInVault(api, m.name, m.parent) +
                        " changed on the service meanwhile; its version stays, and this " +
                        "computer's went up beside it as " + copy);
    return true;
}

Changed modifyRemoteItem(const tovik::TovikAPI& api, const Modification& m,
                         const std::shared_ptr<Progress>& progress) {
    using enum FileProviderItemFields;
    if (contains(m.changed, parentItemIdentifier)) {
        if (m.isFolder)
            api.moveFolder(m.id, m.parent);
        else
            api.moveFile(m.id, m.parent);
    }
    if (contains(m.changed, filename))
        naming([&] {
            if (m.isFolder)
                api.renameFolder(m.id, m.name);
            else
                api.renameFile(m.id, m.name);
        });
    // Empty contents go up too: emptying a file is an edit like any other.
    bool beside =
        contains(m.changed, contents) && !m.isFolder && m.contents && uploadContents(api, m, progress);
    progress->setCompletedUnitCount(100);
    return {lookUp(api, m.id), beside};
}

// What a call needs of the system's item, read on the calling thread; when the item throws, the
// completion answers with that error at once.
template <class Read>
auto readItem(Read read, const ItemCompletion& completion) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (...) {
        completion(nullptr, FileProviderItemFields::none, false, std::current_exception());
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<Progress> FileProviderExtension::createItemBasedOnTemplate(
    Item itemTemplate, FileProviderItemFields, const std::optional<platform::URL>& contents,
    platform::FileProviderCreateItemOptions options, const platform::FileProviderRequest& request,
    ItemCompletion completionHandler) {
    auto n = readItem(
        [&] {
            return NewItem{itemTemplate->filename(),
                           serviceParent(itemTemplate->parentItemIdentifier()),
                           itemTemplate->contentType().value_or(UTType::data()),
                           contents,
                           contains(options, platform::FileProviderCreateItemOptions::mayAlreadyExist),
                           request.creation,
                           request.recordCreation};
        },
        completionHandler);
    if (!n)
        return std::make_shared<Progress>();
    if (isExcludedName(n->name)) {
        completionHandler(
            nullptr, FileProviderItemFields::none, false,
            std::make_exception_ptr(FileProviderError(FileProviderError::Code::excludedFromSync)));
        return std::make_shared<Progress>();
    }
    auto progress = std::make_shared<Progress>(100);
    answerItem(scope_, progress, std::move(completionHandler),
               [n = std::move(*n), progress](const tovik::TovikAPI& api) {
                   return createRemoteItem(api, n, progress);
               });
    return progress;
}

std::shared_ptr<Progress> FileProviderExtension::modifyItem(
    Item item, const platform::FileProviderItemVersion& baseVersion, FileProviderItemFields changedFields,
    const std::optional<platform::URL>& newContents, platform::FileProviderModifyItemOptions,
    const platform::FileProviderRequest&, ItemCompletion completionHandler) {
    auto m = readItem(
        [&] {
            auto type = item->contentType();
            return Modification{item->itemIdentifier(),
                                item->filename(),
                                serviceParent(item->parentItemIdentifier()),
                                type && type->conforms(UTType::folder()),
                                changedFields,
                                newContents,
                                baseVersion.contentVersion};
        },
        completionHandler);
    if (!m)
        return std::make_shared<Progress>(100);
    auto progress = std::make_shared<Progress>(100);
    answerItem(scope_, progress, std::move(completionHandler),
               [m = std::move(*m), progress](const tovik::TovikAPI& api) {
                   return modifyRemoteItem(api, m, progress);
               });
    return progress;
}

std::shared_ptr<Progress> FileProviderExtension::deleteItemWithIdentifier(
    const platform::FileProviderItemIdentifier& identifier, const platform::FileProviderItemVersion&,
    platform::FileProviderDeleteItemOptions, const platform::FileProviderRequest&,
    std::function<void(std::exception_ptr)> completionHandler) {
    Once<std::exception_ptr> done(std::move(completionHandler));
    auto task = startServiceTask(
        scope_,
        [identifier, done](const tovik::TovikAPI& api) {
            try {
                if (api.item(identifier).isFolder())
                    api.deleteFolder(identifier);
                else
                    api.deleteFile(identifier);
            } catch (const tovik::APIError& e) {
                if (e.kind() != tovik::APIError::Case::server || e.status() != 404)
                    throw;
            }
            done(nullptr);
        },
        done);
    auto progress = std::make_shared<Progress>();
    progress->setCancellationHandler([task] { task.cancel(); });
    return progress;
}

} // namespace pandrel
