/*
 * Turns file-provider requests into calls on the service's bus interface through one shared
 * DomainBusClient. Each request first checks that its strings are valid bus text; a bad one is
 * answered through client_->fail, so its completion still arrives through the executor, as a bus
 * reply would. Per-domain managers share the registry's client and put the domain identifier in
 * front of every item call. Reply handlers unpack results: ListDomains into FileProviderDomain
 * values, GetUserVisiblePath into a file URL.
 */
#include "platform/fileprovider/DBusDomainRegistry.h"

#include "platform/desktop/GRef.h"
#include "platform/fileprovider/FileProviderError.h"

namespace platform {
namespace {

using Completion = FileProviderManager::Completion;

std::exception_ptr failure(FileProviderError::Code code) {
    return std::make_exception_ptr(FileProviderError(code));
}

// D-Bus strings are UTF-8 without NUL; no domain or item of the service is named otherwise.
bool isText(const std::string& s) {
    // With an explicit length, g_utf8_validate also rejects embedded NUL bytes, which c_str()
    // would otherwise cut the string at without notice.
    return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// A handler for a method without results.
DomainBusClient::Handler done(Completion completion) {
    // Any reply is ignored; the completion gets a null error on success, or the error.
    return [completion = std::move(completion)](GVariant*, std::exception_ptr error) { completion(error); };
}

// One domain's manager: the calls that name an item of it.
class DBusDomainManager : public FileProviderManager {
public:
    DBusDomainManager(std::shared_ptr<DomainBusClient> client, std::string domain)
        : client_(std::move(client)), domain_(std::move(domain)) {}

    void signalEnumeratorForContainerItemIdentifier(const FileProviderItemIdentifier& container,
                                                    Completion completionHandler) override {
        // A null reply type lets GDBus accept whatever the method returns.
        callOnItem("SignalEnumerator", container, nullptr, done(std::move(completionHandler)));
    }

    void evictItemWithIdentifier(const FileProviderItemIdentifier& item,
                                 Completion completionHandler) override {
        callOnItem("EvictItem", item, nullptr, done(std::move(completionHandler)));
    }

    void getUserVisibleURLForItemIdentifier(const FileProviderItemIdentifier& item,
                                            URLCompletion completionHandler) override {
        // The path comes as bytes (ay) rather than a string, because a file path need not be
        // UTF-8.
        callOnItem("GetUserVisiblePath", item, G_VARIANT_TYPE("(ay)"),
                   [completion = std::move(completionHandler)](GVariant* reply, std::exception_ptr error) {
                       // A null reply means the call failed; its error is handed on unchanged.
                       if (!reply) {
                           completion(std::nullopt, error);
                           return;
                       }
                       const char* path = nullptr;
                       // ^&ay borrows the byte string as a NUL-terminated C string inside the
                       // reply, so it is only valid while this handler runs and is used before
                       // returning.
                       g_variant_get(reply, "(^&ay)", &path);
                       completion(URL::fileURL(path), nullptr);
                   });
    }

private:
    void callOnItem(const char* method, const FileProviderItemIdentifier& item, const GVariantType* replyType,
                    DomainBusClient::Handler handler) {
        // The domain is checked before the item, so a bad domain name reports providerNotFound
        // even when the item is bad as well.
        if (!isText(domain_))
            client_->fail(failure(FileProviderError::Code::providerNotFound), std::move(handler));
        else if (!isText(item))
            client_->fail(failure(FileProviderError::Code::noSuchItem), std::move(handler));
        else
            client_->call(method, g_variant_new("(ss)", domain_.c_str(), item.c_str()), replyType,
                          std::move(handler));
    }

    // Shared with the registry and every other manager of it, so the client's bus thread lives
    // until the last of them is gone.
    std::shared_ptr<DomainBusClient> client_;
    std::string domain_;
};

} // namespace

DBusDomainRegistry::DBusDomainRegistry(Executor executor, std::optional<std::string> busAddress)
    : client_(std::make_shared<DomainBusClient>(std::move(executor), std::move(busAddress))) {}

void DBusDomainRegistry::addDomain(const FileProviderDomain& domain, Completion completionHandler) {
    // A domain name that cannot go on the bus cannot be known to the service, hence
    // providerNotFound.
    if (!isText(domain.identifier)) {
        client_->fail(failure(FileProviderError::Code::providerNotFound), done(std::move(completionHandler)));
        return;
    }
    // The display name is repaired rather than refused: invalid UTF-8 sequences are replaced, so
    // any name can still be added.
    std::unique_ptr<char, decltype(&g_free)> name(
        g_utf8_make_valid(domain.displayName.data(), static_cast<gssize>(domain.displayName.size())), g_free);
    client_->call("AddDomain", g_variant_new("(ss)", domain.identifier.c_str(), name.get()), nullptr,
                  done(std::move(completionHandler)));
}

void DBusDomainRegistry::removeDomain(const FileProviderDomain& domain, Completion completionHandler) {
    if (!isText(domain.identifier)) {
        client_->fail(nullptr, done(std::move(completionHandler))); // no such domain: nothing to remove
        return;
    }
    client_->call("RemoveDomain", g_variant_new("(s)", domain.identifier.c_str()), nullptr,
                  done(std::move(completionHandler)));
}

void DBusDomainRegistry::getDomains(FileProviderManager::DomainsCompletion completionHandler) {
    // Each entry is an identifier, a display name and the enabled switch.
    client_->call("ListDomains", g_variant_new("()"), G_VARIANT_TYPE("(a(ssb))"),
                  [completion = std::move(completionHandler)](GVariant* reply, std::exception_ptr error) {
                      std::vector<FileProviderDomain> domains;
                      // On failure the completion still gets a list, an empty one, together with
                      // the error.
                      if (reply) {
                          GVariantIter* iter = nullptr;
                          g_variant_get(reply, "(a(ssb))", &iter);
                          const char* identifier = nullptr;
                          const char* displayName = nullptr;
                          gboolean enabled = FALSE;
                          // &s borrows the strings from the reply; push_back copies them into the
                          // domain before the reply is released.
                          while (g_variant_iter_next(iter, "(&s&sb)", &identifier, &displayName, &enabled))
                              domains.push_back({identifier, displayName, enabled != FALSE});
                          // The iterator that g_variant_get hands out is allocated and must be
                          // freed here.
                          g_variant_iter_free(iter);
                      }
                      completion(std::move(domains), error);
                  });
}

// Makes no bus call; an unknown domain only shows up when the manager's requests fail.
std::shared_ptr<FileProviderManager> DBusDomainRegistry::managerForDomain(const FileProviderDomain& domain) {
    return std::make_shared<DBusDomainManager>(client_, domain.identifier);
}

void DBusDomainRegistry::setDomainEnabled(const std::string& identifier, bool enabled,
                                          Completion completionHandler) {
    if (!isText(identifier)) {
        client_->fail(failure(FileProviderError::Code::providerNotFound), done(std::move(completionHandler)));
        return;
    }
    // The bool goes through the variadic call as a gboolean, TRUE or FALSE.
    client_->call("SetDomainEnabled", g_variant_new("(sb)", identifier.c_str(), enabled ? TRUE : FALSE),
                  nullptr, done(std::move(completionHandler)));
}

void DBusDomainRegistry::performAction(const std::string& actionIdentifier,
                                       const std::vector<std::filesystem::path>& paths,
                                       Completion completionHandler) {
    if (!isText(actionIdentifier)) {
        // An action identifier that cannot go on the bus is reported as an unsupported feature,
        // not as a missing provider.
        client_->fail(std::make_exception_ptr(FileProviderError::featureUnsupported()),
                      done(std::move(completionHandler)));
        return;
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("aay"));
    // ^ay sends each path's bytes NUL-terminated without requiring UTF-8; an empty list still
    // builds a valid empty aay.
    for (const auto& path : paths)
        g_variant_builder_add(&builder, "^ay", path.c_str());
    // Passing &builder to g_variant_new ends the builder, so it needs no separate clear.
    client_->call("PerformAction", g_variant_new("(saay)", actionIdentifier.c_str(), &builder), nullptr,
                  done(std::move(completionHandler)));
}

} // namespace platform
