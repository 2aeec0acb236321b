#include "fileproviderd/Provider.h"

#include "platform/fileprovider/FileProviderItemIdentifier.h"

#include <future>

namespace platform::fileproviderd {
namespace {

// The one answer of a completion handler, waited for by the caller. A handler that answers twice
// breaks its contract; the second answer is dropped.
template <class T>
class Answer {
public:
    void set(T value) {
        std::call_once(once_, [&] { promise_.set_value(std::move(value)); });
    }
    void fail(std::exception_ptr error) {
        std::call_once(once_, [&] { promise_.set_exception(std::move(error)); });
    }
    T get() { return promise_.get_future().get(); }

private:
    std::once_flag once_;
    std::promise<T> promise_;
};

class ItemsObserver : public FileProviderEnumerationObserver {
public:
    explicit ItemsObserver(std::function<void(Provider::Items)> batch) : batch_(std::move(batch)) {}
    void didEnumerateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> items) override {
        try {
            batch_(std::move(items));
        } catch (...) {
            answer.fail(std::current_exception());
        }
    }
    void finishEnumeratingUpToPage(std::optional<FileProviderPage> next) override {
        answer.set(std::move(next));
    }
    void finishEnumeratingWithError(std::exception_ptr error) override { answer.fail(std::move(error)); }

    Answer<std::optional<FileProviderPage>> answer;

private:
    std::function<void(Provider::Items)> batch_;
};

class ChangesObserver : public FileProviderChangeObserver {
public:
    void didUpdateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> items) override {
        changes_.updated.insert(changes_.updated.end(), items.begin(), items.end());
    }
    void didDeleteItemsWithIdentifiers(std::vector<FileProviderItemIdentifier> ids) override {
        changes_.deleted.insert(changes_.deleted.end(), ids.begin(), ids.end());
    }
    void finishEnumeratingChangesUpToSyncAnchor(FileProviderSyncAnchor anchor, bool moreComing) override {
        changes_.anchor = std::move(anchor);
        changes_.moreComing = moreComing;
        answer.set(std::move(changes_));
    }
    void finishEnumeratingWithError(std::exception_ptr error) override { answer.fail(std::move(error)); }

    Answer<Provider::Changes> answer;

private:
    Provider::Changes changes_;
};

using ItemCompletion = FileProviderReplicatedExtension::ItemCompletion;

// A completion for create and modify that answers the item.
ItemCompletion itemAnswer(std::shared_ptr<Answer<Provider::Item>> answer) {
    return [answer](Provider::Item item, FileProviderItemFields, bool, std::exception_ptr error) {
        if (error)
            answer->fail(error);
        else
            answer->set(std::move(item));
    };
}

std::optional<URL> fileURL(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return std::nullopt;
    return URL::fileURL(*path);
}

} // namespace

Provider::Provider(std::shared_ptr<FileProviderReplicatedExtension> extension,
                   std::shared_ptr<FileProviderCustomAction> actions)
    : extension_(std::move(extension)), actions_(std::move(actions)) {}

Provider::Item Provider::item(const std::string& id) const {
    auto answer = std::make_shared<Answer<Item>>();
    extension_->itemForIdentifier(id, {}, [answer](Item item, std::exception_ptr error) {
        if (error)
            answer->fail(error);
        else
            answer->set(std::move(item));
    });
    return answer->get();
}

Provider::Fetched Provider::fetchContents(const std::string& id) const {
    auto answer = std::make_shared<Answer<Fetched>>();
    extension_->fetchContentsForItemWithIdentifier(
        id, std::nullopt, {}, [answer](std::optional<URL> file, Item item, std::exception_ptr error) {
            if (error)
                answer->fail(error);
            else if (!file || !item)
                answer->fail(std::make_exception_ptr(std::runtime_error("the provider handed over no file")));
            else
                answer->set({file->filePath(), std::move(item)});
        });
    return answer->get();
}

Provider::Item Provider::create(Item itemTemplate,
                                const std::optional<std::filesystem::path>& contents) const {
    auto answer = std::make_shared<Answer<Item>>();
    extension_->createItemBasedOnTemplate(std::move(itemTemplate), FileProviderItemFields::none,
                                          fileURL(contents), FileProviderCreateItemOptions::none, {},
                                          itemAnswer(answer));
    return answer->get();
}

Provider::Modified Provider::modify(Item item, FileProviderItemFields changedFields,
                                    const std::optional<std::filesystem::path>& contents,
                                    const std::optional<FileProviderItemVersion>& base) const {
    auto answer = std::make_shared<Answer<Modified>>();
    auto version = base.value_or(item->itemVersion().value_or(FileProviderItemVersion{}));
    extension_->modifyItem(
        std::move(item), version, changedFields, fileURL(contents), FileProviderModifyItemOptions::none, {},
        [answer](Item item, FileProviderItemFields, bool fetchContents, std::exception_ptr error) {
            if (error)
                answer->fail(error);
            else
                answer->set({std::move(item), fetchContents});
        });
    return answer->get();
}

void Provider::remove(const std::string& id) const {
    auto answer = std::make_shared<Answer<bool>>();
    extension_->deleteItemWithIdentifier(id, {}, FileProviderDeleteItemOptions::none, {},
                                         [answer](std::exception_ptr error) {
                                             if (error)
                                                 answer->fail(error);
                                             else
                                                 answer->set(true);
                                         });
    answer->get();
}

std::shared_ptr<FileProviderEnumerator> Provider::enumerator(const std::string& container) const {
    return extension_->enumeratorForContainerItemIdentifier(container, {});
}

void Provider::enumerateItems(const std::string& container, const std::function<void(Items)>& batch) const {
    auto source = enumerator(container);
    std::optional<FileProviderPage> page = FileProviderPage::initialPageSortedByName();
    try {
        while (page) {
            auto observer = std::make_shared<ItemsObserver>(batch);
            source->enumerateItemsForObserver(observer, *page);
            page = observer->answer.get();
        }
    } catch (...) {
        source->invalidate();
        throw;
    }
    source->invalidate();
}

Provider::Changes Provider::enumerateChanges(const FileProviderSyncAnchor& anchor) const {
    auto source = enumerator(FileProviderWorkingSetContainerItemIdentifier);
    auto observer = std::make_shared<ChangesObserver>();
    source->enumerateChangesForObserver(observer, anchor);
    try {
        auto changes = observer->answer.get();
        source->invalidate();
        return changes;
    } catch (...) {
        source->invalidate();
        throw;
    }
}

std::optional<FileProviderSyncAnchor> Provider::currentSyncAnchor() const {
    auto source = enumerator(FileProviderWorkingSetContainerItemIdentifier);
    auto answer = std::make_shared<Answer<std::optional<FileProviderSyncAnchor>>>();
    source->currentSyncAnchorWithCompletionHandler(
        [answer](std::optional<FileProviderSyncAnchor> anchor) { answer->set(std::move(anchor)); });
    auto anchor = answer->get();
    source->invalidate();
    return anchor;
}

void Provider::performAction(const std::string& action, const std::vector<std::string>& ids,
                             std::function<void(std::exception_ptr)> completion) const {
    actions_->performActionWithIdentifier(action, ids, std::move(completion));
}

void Provider::invalidate() const {
    extension_->invalidate();
}

} // namespace platform::fileproviderd
