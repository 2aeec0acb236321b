/*
 * Enumeration-observer callbacks are stored through Recorder::record: each batch in arrival order,
 * and the next page on a normal finish. The error goes through finishWithError, and either finish
 * counts toward waitUntilFinished.
 */
#include "tests/support/RecordingEnumerationObserver.h"

#include <algorithm>
#include <iterator>

namespace pandrel::test {

void RecordingEnumerationObserver::didEnumerateItems(std::vector<Item> updatedItems) {
    record("didEnumerateItems", false, [&] { batches_.push_back(std::move(updatedItems)); });
}

void RecordingEnumerationObserver::finishEnumeratingUpToPage(
    std::optional<platform::FileProviderPage> nextPage) {
    // A nullopt page looks the same as no finish at all, so nextPage alone cannot tell the two
    // apart; calls() or finishCount() can.
    record("finishEnumeratingUpToPage", true, [&] { nextPage_ = std::move(nextPage); });
}

void RecordingEnumerationObserver::finishEnumeratingWithError(std::exception_ptr error) {
    finishWithError("finishEnumeratingWithError", std::move(error));
}

std::vector<std::vector<RecordingEnumerationObserver::Item>> RecordingEnumerationObserver::batches() const {
    return locked([&] { return batches_; });
}

std::vector<platform::FileProviderItemIdentifier> RecordingEnumerationObserver::itemIdentifiers() const {
    std::vector<platform::FileProviderItemIdentifier> ids;
    // Flattens the batches: batches [a,b] and [c] give [a,b,c]. The test:: prefix picks the free
    // function over this member of the same name.
    for (const auto& batch : batches())
        std::ranges::copy(test::itemIdentifiers(batch), std::back_inserter(ids));
    return ids;
}

std::optional<platform::FileProviderPage> RecordingEnumerationObserver::nextPage() const {
    return locked([&] { return nextPage_; });
}

} // namespace pandrel::test
