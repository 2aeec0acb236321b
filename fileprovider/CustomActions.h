#pragma once

#include "platform/fileprovider/FileProviderCustomAction.h"
#include "platform/fileprovider/FileProviderDomain.h"
#include "platform/task/Task.h"
#include "platform/url/URL.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel {

// The actions the file manager offers on vault items: "keep" and "online" change the
// keep-on-this-computer selection of every chosen item; "link" copies a folder's share link to the
// clipboard; "invite", "webfolder", "webfile" and "versions" open the web vault in the browser at
// the first chosen item. Identifiers may carry the prefix or not.
struct CustomActions {
    static constexpr std::string_view prefix = "com.corvanta.pandrel.action.";
    using Completion = std::function<void(std::exception_ptr)>;

    // Starts the action on a task of `scope` and returns a plain progress at once; the completion
    // runs exactly once, from the task, with every error mapped by providerError. An unknown
    // action fails with FileProviderError::featureUnsupported(). Whatever the desktop does with the
    // clipboard or the browser is only logged.
    static std::shared_ptr<platform::Progress>
    perform(const platform::FileProviderDomain& domain, const platform::TaskScope& scope,
            const std::string& actionIdentifier,
            const std::vector<platform::FileProviderItemIdentifier>& itemIdentifiers, Completion completion);

    // "vault" under the server, with "fid" = the folder when there is one, then `extra`; no query
    // at all when both are empty.
    static platform::URL webVaultURL(const platform::URL& server, const std::optional<std::string>& id,
                                     const platform::URL::QueryItems& extra);
    // "vault/file/<id>" under the server, the id one path segment, with the query items given.
    static platform::URL filePage(const platform::URL& server, const std::string& id,
                                  const platform::URL::QueryItems& query);
};

} // namespace pandrel
