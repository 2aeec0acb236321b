#pragma once

#include "platform/fileprovider/FileProviderEnumerator.h"
#include "platform/task/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pandrel {

// The working set: how the system learns of every change in the vault. Item enumerations page
// through the service's change feed from its start; change enumerations continue from the cursor
// the last complete pass ended at, kept under "fp.cursor" and handed out as the sync anchor. Each
// change pass also reports the folders whose keep selection or sharing changed in the meantime.
// Pages and anchors are the UTF-8 bytes of a feed cursor.
class WorkingSetEnumerator : public platform::FileProviderEnumerator {
public:
    static constexpr std::int64_t pageSize = 500;
    static constexpr std::string_view cursorKey = "fp.cursor";

    // Passes run in `scope` (the extension's).
    explicit WorkingSetEnumerator(platform::TaskScope scope = {}) : scope_(std::move(scope)) {}

    void invalidate() override {}
    // Each runs its pass on a task of its own and returns at once; the observer finishes exactly
    // once, whatever throws.
    void enumerateItemsForObserver(std::shared_ptr<platform::FileProviderEnumerationObserver> observer,
                                   platform::FileProviderPage page) override;
    void enumerateChangesForObserver(std::shared_ptr<platform::FileProviderChangeObserver> observer,
                                     platform::FileProviderSyncAnchor anchor) override;
    // The stored cursor's bytes; none when no cursor is stored.
    void currentSyncAnchorWithCompletionHandler(
        std::function<void(std::optional<platform::FileProviderSyncAnchor>)> completionHandler) override;

    // The feed cursor a page names: none for the initial pages and the empty page.
    static std::optional<std::string> cursor(const platform::FileProviderPage& page);
    // The feed cursor an anchor names: none for the empty anchor.
    static std::optional<std::string> cursor(const platform::FileProviderSyncAnchor& anchor);

private:
    platform::TaskScope scope_;
};

} // namespace pandrel
