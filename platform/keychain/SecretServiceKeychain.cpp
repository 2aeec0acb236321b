#include "platform/keychain/SecretServiceKeychain.h"

#include "platform/desktop/GRef.h"
#include "platform/desktop/SessionBus.h"

#include <chrono>
#include <condition_variable>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// Each generic-password item is one Secret Service item of the schema below, in the default
// collection, addressed by all four attributes of its query. The data is the item's secret, as bytes.
// Nothing here unlocks or prompts: a locked item or collection answers errSecInteractionNotAllowed.
namespace platform {
namespace {

// No call keeps its caller longer than this, whatever the bus or the service does.
constexpr std::chrono::seconds callBound{5};

struct UnrefTable {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct UnrefValue {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, UnrefValue>;
using Items = std::vector<GRef<SecretItem>>;

// libsecret shares one service proxy per process; calls on it take turns.
std::mutex callMutex;

const SecretSchema* schema() {
    static const SecretSchema* s = secret_schema_new(
        "pandrel.keychain.GenericPassword", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, "access-group", SECRET_SCHEMA_ATTRIBUTE_STRING,
        "data-protection", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN, nullptr);
    return s;
}

std::unique_ptr<GHashTable, UnrefTable> attributesOf(const KeychainQuery& q) {
    gboolean dataProtection = q.useDataProtectionKeychain ? TRUE : FALSE;
    return std::unique_ptr<GHashTable, UnrefTable>(secret_attributes_build(
        schema(), "service", q.service.c_str(), "account", q.account.c_str(), "access-group",
        q.accessGroup.c_str(), "data-protection", dataProtection, nullptr));
}

// One keychain operation on the service: its calls share a cancellable that fires when the operation
// outlasts callBound, and the first error ends the operation.
class BoundedCall {
public:
    BoundedCall() = default;
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;
    ~BoundedCall() {
        if (error_)
            g_error_free(error_);
    }

    GCancellable* cancellable() const { return cancellable_.get(); }
    GError** error() { return &error_; }

    // The status of the error the operation stopped at.
    OSStatus failure() const {
        if (error_ && error_->domain == secret_error_get_quark()) {
            if (error_->code == SECRET_ERROR_IS_LOCKED)
                return errSecInteractionNotAllowed;
            if (error_->code == SECRET_ERROR_NO_SUCH_OBJECT)
                return errSecItemNotFound;
        }
        return errSecNotAvailable; // no bus, no service, no answer in time
    }

    GRef<SecretService> service() {
        return GRef<SecretService>(
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable(), error()));
    }

    // The items of the query; nullopt when the search failed.
    std::optional<Items> search(SecretService* service, const KeychainQuery& query, SecretSearchFlags flags) {
        auto attributes = attributesOf(query);
        GList* found =
            secret_service_search_sync(service, schema(), attributes.get(), flags, cancellable(), error());
        if (error_)
            return std::nullopt;
        Items items;
        for (GList* l = found; l; l = l->next)
            items.emplace_back(static_cast<SecretItem*>(l->data));
        g_list_free(found);
        return items;
    }

private:
    static void watch(std::stop_token stop, GCancellable* cancellable) {
        std::mutex m;
        std::condition_variable_any wake;
        std::unique_lock lock(m);
        wake.wait_for(lock, stop, callBound, [] { return false; });
        if (!stop.stop_requested())
            g_cancellable_cancel(cancellable);
    }

    GRef<GCancellable> cancellable_{g_cancellable_new()};
    GError* error_ = nullptr;
    std::jthread watchdog_{watch, cancellable_.get()}; // last: stopped and joined before the rest goes
};

// Runs one operation on the service, or answers for it when there is no bus or no service.
template <class Operation>
OSStatus withService(Operation operation) {
    if (!sessionBusAddress())
        return errSecNotAvailable;
    std::lock_guard lock(callMutex);
    BoundedCall call;
    auto service = call.service();
    return service ? operation(call, service.get()) : call.failure();
}

} // namespace

OSStatus SecretServiceKeychain::add(const KeychainQuery& query, const std::string& data, KeychainAccessible) {
    // Accessibility has no counterpart here: a collection's items are readable while it is unlocked.
    return withService([&](BoundedCall& call, SecretService* service) {
        auto existing = call.search(service, query, SECRET_SEARCH_ALL);
        if (!existing)
            return call.failure();
        if (!existing->empty())
            return errSecDuplicateItem;
        GRef<SecretCollection> collection(secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancellable(), call.error()));
        if (!collection)
            return call.failure(); // without a default collection: making one takes a prompt
        if (secret_collection_get_locked(collection.get()))
            return errSecInteractionNotAllowed;
        Value value(
            secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream"));
        auto attributes = attributesOf(query);
        std::string label = query.service + " (" + query.account + ")";
        GRef<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attributes.get(),
                                                      label.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                      call.cancellable(), call.error()));
        return item ? errSecSuccess : call.failure();
    });
}

Keychain::Match SecretServiceKeychain::copyMatching(const KeychainQuery& query) {
    Match match;
    match.status = withService([&](BoundedCall& call, SecretService* service) {
        auto found = call.search(service, query, SECRET_SEARCH_LOAD_SECRETS);
        if (!found)
            return call.failure();
        if (found->empty())
            return errSecItemNotFound;
        SecretItem* item = found->front().get();
        if (secret_item_get_locked(item))
            return errSecInteractionNotAllowed;
        Value value(secret_item_get_secret(item));
        if (!value)
            return errSecNotAvailable;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        match.data = std::string(bytes, length);
        return errSecSuccess;
    });
    return match;
}

OSStatus SecretServiceKeychain::remove(const KeychainQuery& query) {
    return withService([&](BoundedCall& call, SecretService* service) {
        auto found = call.search(service, query, SECRET_SEARCH_ALL);
        if (!found)
            return call.failure();
        if (found->empty())
            return errSecItemNotFound;
        for (const auto& item : *found) {
            if (secret_item_get_locked(item.get()))
                return errSecInteractionNotAllowed;
            if (!secret_item_delete_sync(item.get(), call.cancellable(), call.error()))
                return call.failure();
        }
        return errSecSuccess;
    });
}

} // namespace platform
