/*
 * Turns the extension's callback calls into blocking ones: each method starts a call whose
 * completion fills an Answer, then waits on it, cancelling the call's progress or invalidating the
 * enumerator when the calling thread is interrupted. Only the first outcome of a call counts;
 * later ones are dropped. Item listings come page by page through an ItemsObserver that hands each
 * batch to the caller while it waits, and changes are gathered by a ChangesObserver and answered
 * together at the end. Each enumerator made here is invalidated after use, whether the wait
 * succeeded or threw.
 */
#include "fileproviderd/Provider.h"

#include "fileproviderd/Interruption.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"

#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace platform::fileproviderd {
namespace {

// The one answer of a completion handler, waited for by the caller. A handler that answers twice
// breaks its contract; the second answer is dropped.
template <class T>
class Answer {
public:
    // Whether the value is the answer (not one dropped).
    bool set(T value) {
        // Stays false when an earlier set or fail already won the call_once, which tells the
        // caller its value went nowhere.
        bool taken = false;
        std::call_once(once_, [&] {
            promise_.set_value(std::move(value));
            taken = true;
        });
        return taken;
    }
    void fail(std::exception_ptr error) {
        // After a set this does nothing, and after it a set returns false.
        std::call_once(once_, [&] { promise_.set_exception(std::move(error)); });
    }
    // Waits for the answer. When the calling thread's work is interrupted first, the wait ends with
    // EINTR and `cancel` stops the call; its late answer is dropped.
    T get(const std::function<void()>& cancel) {
        // Failing before cancelling makes the interruption the answer even when the cancelled call
        // then reports an error of its own.
        auto hook = Interruption::onInterrupt([this, &cancel] {
            fail(std::make_exception_ptr(Interruption::error()));
            cancel();
        });
        // An Answer can be waited on once: a second get_future throws std::future_error.
        return promise_.get_future().get();
    }

private:
    std::once_flag once_;
    std::promise<T> promise_;
};

class ItemsObserver : public FileProviderEnumerationObserver {
public:
    explicit ItemsObserver(std::function<void(Provider::Items)> batch) : batch_(std::move(batch)) {}
    void didEnumerateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> items) override {
        // Holding the lock through the batch makes wait's clearing of batch_ wait until a batch
        // under way has ended.
        std::lock_guard lock(mutex_);
        if (!batch_)
            return;
        try {
            // A batch that throws ends the wait with its error; the provider's later finish for
            // the page is then dropped.
            batch_(std::move(items));
        } catch (...) {
            answer_.fail(std::current_exception());
        }
    }
    void finishEnumeratingUpToPage(std::optional<FileProviderPage> next) override {
        // An empty page ends the listing in enumerateItems.
        answer_.set(std::move(next));
    }
    void finishEnumeratingWithError(std::exception_ptr error) override { answer_.fail(std::move(error)); }

    // The next page. A caller that stops waiting gets no batch any more: the batch lives in its
    // frame.
    std::optional<FileProviderPage> wait(const std::function<void()>& cancel) {
        try {
            return answer_.get(cancel);
        } catch (...) {
            std::lock_guard lock(mutex_);
            // Later batches from a provider that keeps going are ignored, as the function may
            // refer to a frame that has gone.
            batch_ = nullptr;
            throw;
        }
    }

private:
    Answer<std::optional<FileProviderPage>> answer_;
    std::mutex mutex_; // a batch under way ends before the caller stops waiting
    std::function<void(Provider::Items)> batch_;
};

class ChangesObserver : public FileProviderChangeObserver {
public:
    void didUpdateItems(std::vector<std::shared_ptr<FileProviderItemProtocol>> items) override {
        // Updates and deletions pile up until the provider finishes, then go out as one Changes.
        changes_.updated.insert(changes_.updated.end(), items.begin(), items.end());
    }
    void didDeleteItemsWithIdentifiers(std::vector<FileProviderItemIdentifier> ids) override {
        changes_.deleted.insert(changes_.deleted.end(), ids.begin(), ids.end());
    }
    void finishEnumeratingChangesUpToSyncAnchor(FileProviderSyncAnchor anchor, bool moreComing) override {
        changes_.anchor = std::move(anchor);
        changes_.moreComing = moreComing;
        // changes_ is moved out, so one observer serves one round of changes.
        answer.set(std::move(changes_));
    }
    void finishEnumeratingWithError(std::exception_ptr error) override { answer.fail(std::move(error)); }

    Answer<Provider::Changes> answer;

private:
    Provider::Changes changes_;
};

using ItemCompletion = FileProviderReplicatedExtension::ItemCompletion;

// What stops a call of the extension: its progress's cancellation.
std::function<void()> cancelling(std::shared_ptr<Progress> progress) {
    // The extension may hand back no progress; then cancelling does nothing, yet the wait still
    // ends with the interruption.
    return [progress = std::move(progress)] {
        if (progress)
            progress->cancel();
    };
}

// A completion for create and modify that answers the item.
ItemCompletion itemAnswer(std::shared_ptr<Answer<Provider::Item>> answer) {
    // The returned fields and the flag are ignored here; only the item or the error is answered.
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
    auto progress = extension_->itemForIdentifier(id, {}, [answer](Item item, std::exception_ptr error) {
        if (error)
            answer->fail(error);
        else
            answer->set(std::move(item));
    });
    // Blocks until the item or error comes, or until the thread is interrupted.
    return answer->get(cancelling(progress));
}

Provider::Fetched Provider::fetchContents(const std::string& id) const {
    auto answer = std::make_shared<Answer<Fetched>>();
    auto progress = extension_->fetchContentsForItemWithIdentifier(
        id, std::nullopt, {}, [answer](std::optional<URL> file, Item item, std::exception_ptr error) {
            // A completion with neither an error nor both a file and an item is answered with an
            // error instead.
            if (error)
                answer->fail(error);
            else if (!file || !item)
                answer->fail(std::make_exception_ptr(std::runtime_error("the provider handed over no file")));
            else if (!answer->set({file->filePath(), std::move(item)})) {
                // When set returns false the file is removed, as no caller will take it.
                std::error_code ignored; // the caller stopped waiting: nobody takes the download
                std::filesystem::remove(file->filePath(), ignored);
            }
        });
    return answer->get(cancelling(progress));
}

Provider::Item Provider::create(Item itemTemplate, const std::optional<std::filesystem::path>& contents,
                                const FileProviderRequest& request) const {
    auto answer = std::make_shared<Answer<Item>>();
    auto progress = extension_->createItemBasedOnTemplate(
        std::move(itemTemplate), FileProviderItemFields::none, fileURL(contents),
        FileProviderCreateItemOptions::none, request, itemAnswer(answer));
    return answer->get(cancelling(progress));
}

Provider::Modified Provider::modify(Item item, FileProviderItemFields changedFields,
                                    const std::optional<std::filesystem::path>& contents,
                                    const std::optional<FileProviderItemVersion>& base) const {
    auto answer = std::make_shared<Answer<Modified>>();
    // The version the change is based on: `base` when given, else the item's own version, else a
    // default-built one.
    auto version = base.value_or(item->itemVersion().value_or(FileProviderItemVersion{}));
    auto progress = extension_->modifyItem(
        std::move(item), version, changedFields, fileURL(contents), FileProviderModifyItemOptions::none, {},
        [answer](Item item, FileProviderItemFields, bool fetchContents, std::exception_ptr error) {
            if (error)
                answer->fail(error);
            else
                answer->set({std::move(item), fetchContents});
        });
    return answer->get(cancelling(progress));
}

void Provider::remove(const std::string& id) const {
    auto answer = std::make_shared<Answer<bool>>();
    // Nothing comes back on success, so true only marks that the call is done.
    auto progress = extension_->deleteItemWithIdentifier(id, {}, FileProviderDeleteItemOptions::none, {},
                                                         [answer](std::exception_ptr error) {
                                                             if (error)
                                                                 answer->fail(error);
                                                             else
                                                                 answer->set(true);
                                                         });
    answer->get(cancelling(progress));
}

std::shared_ptr<FileProviderEnumerator> Provider::enumerator(const std::string& container) const {
    return extension_->enumeratorForContainerItemIdentifier(container, {});
}

void Provider::enumerateItems(const std::string& container, const std::function<void(Items)>& batch) const {
    auto source = enumerator(container);
    // The listing starts at the first page sorted by name and goes on until a page answers no next
    // page.
    std::optional<FileProviderPage> page = FileProviderPage::initialPageSortedByName();
    // A page handed back a second time would be asked for again and again.
    std::set<std::string> asked;
    try {
        while (page) {
            // Pages are compared by their bytes: with pages A, B, then A again, the third round
            // throws instead of looping forever.
            if (!asked.insert(page->bytes).second)
                throw std::runtime_error("the enumeration of " + container +
                                         " went back to a page it had given");
            // A fresh observer per page, since each Answer takes one outcome.
            auto observer = std::make_shared<ItemsObserver>(batch);
            source->enumerateItemsForObserver(observer, *page);
            // An interruption invalidates the enumerator, ending whatever it is still doing.
            page = observer->wait([&source] { source->invalidate(); });
        }
    } catch (...) {
        // Invalidated on failure as well as on success, then the error goes on to the caller.
        source->invalidate();
        throw;
    }
    source->invalidate();
}

Provider::Changes Provider::enumerateChanges(const FileProviderSyncAnchor& anchor) const {
    // Changes are asked of the working set, whatever container was listed.
    auto source = enumerator(FileProviderWorkingSetContainerItemIdentifier);
    auto observer = std::make_shared<ChangesObserver>();
    source->enumerateChangesForObserver(observer, anchor);
    try {
        // The batch of changes up to the anchor; moreComing tells the caller to ask again from the
        // new anchor.
        auto changes = observer->answer.get([&source] { source->invalidate(); });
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
    // The completion carries no error: no anchor comes back as an empty optional.
    source->currentSyncAnchorWithCompletionHandler(
        [answer](std::optional<FileProviderSyncAnchor> anchor) { answer->set(std::move(anchor)); });
    auto anchor = answer->get([&source] { source->invalidate(); });
    source->invalidate();
    return anchor;
}

void Provider::performAction(const std::string& action, const std::vector<std::string>& ids,
                             std::function<void(std::exception_ptr)> completion) const {
    // Not waited for here: the completion is handed straight to the custom actions and answers
    // when they do.
    actions_->performActionWithIdentifier(action, ids, std::move(completion));
}

void Provider::invalidate() const {
    // Invalidates the whole extension, unlike the invalidation of single enumerators above.
    extension_->invalidate();
}

} // namespace platform::fileproviderd
