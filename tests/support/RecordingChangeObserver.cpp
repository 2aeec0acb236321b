/*
 * Each change-observer callback stores its arguments through Recorder::record, so the stored data
 * and the call's name appear together under one lock. Only the two finishing callbacks count as
 * finishing, which is what wakes waitUntilFinished. The getters copy the records under that same
 * lock.
 */
#include "tests/support/RecordingChangeObserver.h"

namespace pandrel::test {

void RecordingChangeObserver::didUpdateItems(std::vector<Item> updatedItems) {
    record("didUpdateItems", false, [&] { updates_.push_back(std::move(updatedItems)); });
}

void RecordingChangeObserver::didDeleteItemsWithIdentifiers(Identifiers deletedItemIdentifiers) {
    record("didDeleteItemsWithIdentifiers", false,
           [&] { deletions_.push_back(std::move(deletedItemIdentifiers)); });
}

void RecordingChangeObserver::finishEnumeratingChangesUpToSyncAnchor(platform::FileProviderSyncAnchor anchor,
                                                                     bool moreComing) {
    // Both fields are set in one locked step, so a reader woken by waitUntilFinished sees this
    // call's anchor and moreComing together; a second finish overwrites them.
    record("finishEnumeratingChangesUpToSyncAnchor", true, [&] {
        anchor_ = std::move(anchor);
        moreComing_ = moreComing;
    });
}

void RecordingChangeObserver::finishEnumeratingWithError(std::exception_ptr error) {
    finishWithError("finishEnumeratingWithError", std::move(error));
}

std::vector<std::vector<RecordingChangeObserver::Item>> RecordingChangeObserver::updateBatches() const {
    return locked([&] { return updates_; });
}

std::vector<RecordingChangeObserver::Identifiers> RecordingChangeObserver::updatedIdentifiers() const {
    std::vector<Identifiers> batches;
    // updateBatches copies under the lock first, so the identifiers are taken from the copy
    // without holding the lock.
    for (const auto& batch : updateBatches())
        batches.push_back(itemIdentifiers(batch));
    return batches;
}

std::vector<RecordingChangeObserver::Identifiers> RecordingChangeObserver::deletionBatches() const {
    return locked([&] { return deletions_; });
}

std::optional<platform::FileProviderSyncAnchor> RecordingChangeObserver::anchor() const {
    return locked([&] { return anchor_; });
}

bool RecordingChangeObserver::moreComing() const {
    return locked([&] { return moreComing_; });
}

} // namespace pandrel::test
