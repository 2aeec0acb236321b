/*
 * makeMountHost hands out a DomainHost whose apply() ignores the domains it is given. Each of its
 * four request methods calls its completion at once, on the calling thread, with a noSuchItem
 * FileProviderError.
 */
#include "platform/fileprovider/FileProviderError.h"
#include "platform/fileproviderd/DomainHost.h"

// A host that mounts nothing, until the mounts land: every request about an item fails with
// noSuchItem.
namespace platform::fileproviderd {
namespace {

// A new exception_ptr on each call, passed to completions as the failure instead of being thrown.
std::exception_ptr noSuchItem() {
    return std::make_exception_ptr(FileProviderError(FileProviderError::Code::noSuchItem));
}

class UnmountedHost : public DomainHost {
public:
    void apply(const std::vector<FileProviderDomain>&) override {}
    void signalEnumerator(const std::string&, const std::string&, Completion completion) override {
        completion(noSuchItem());
    }
    void evictItem(const std::string&, const std::string&, Completion completion) override {
        completion(noSuchItem());
    }
    void userVisiblePath(const std::string&, const std::string&, PathCompletion completion) override {
        // No path goes with the error.
        completion(std::nullopt, noSuchItem());
    }
    void performAction(const std::string&, const std::vector<std::string>&, Completion completion) override {
        completion(noSuchItem());
    }
};

} // namespace

// Each call returns a new instance, which holds no state.
std::unique_ptr<DomainHost> makeMountHost() {
    return std::make_unique<UnmountedHost>();
}

} // namespace platform::fileproviderd
