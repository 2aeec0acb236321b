/*
 * Answers the service's bus calls: handle makes one Reply per invocation, picks a helper by method
 * name, and any exception thrown on the way becomes an encoded error reply. Reply keeps the
 * invocation in a shared State, so the completions handed to the host can be copied freely;
 * whichever copy answers first takes the invocation atomically, and State's destructor fails the
 * call if none did. Domain changes update the DomainList, log what changed and then hand the whole
 * list to the host through apply, whose failures are only logged.
 */
#include "fileproviderd/DomainService.h"

#include "platform/desktop/GRef.h"
#include "platform/fileprovider/DomainBusProtocol.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"

#include <atomic>
#include <functional>
#include <string_view>

namespace platform::fileproviderd {
namespace {

// The standard D-Bus error name, used for malformed paths and identifiers instead of a
// file-provider code.
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// The one answer to a call, shared by every copy of the completions made for it: the first answer
// goes out and later ones are dropped; a call that was never answered when the last copy goes
// fails, so that no caller waits for ever.
class Reply {
public:
    // Every copy of a Reply shares this one State, so the lambdas made by completion() and
    // callOnItem all point at the same invocation.
    explicit Reply(GDBusMethodInvocation* invocation) : state_(std::make_shared<State>(invocation)) {}

    void value(GVariant* parameters) const {
        // take returns null after the first answer, so a second value or error is dropped without
        // a trace.
        if (auto* invocation = state_->take())
            g_dbus_method_invocation_return_value(invocation, parameters);
    }
    void error(const std::exception_ptr& error) const {
        // DomainBusProtocol turns the exception into a D-Bus error name and message; sending it
        // through dbusError keeps it to one answer too.
        auto encoded = DomainBusProtocol::encode(error);
        dbusError(encoded.name.c_str(), encoded.message);
    }
    void error(FileProviderError::Code code) const {
        error(std::make_exception_ptr(FileProviderError(code)));
    }
    void dbusError(const char* name, const std::string& message) const {
        if (auto* invocation = state_->take())
            g_dbus_method_invocation_return_dbus_error(invocation, name, message.c_str());
    }
    // Success (no value) or the error.
    DomainHost::Completion completion() const {
        // The captured copy keeps the State alive while the host holds the completion; the
        // fallback failure in State's destructor runs only once every copy is gone.
        return [reply = *this](std::exception_ptr e) {
            if (e)
                reply.error(e);
            else
                reply.value(nullptr);
        };
    }

private:
    struct State {
        explicit State(GDBusMethodInvocation* invocation) : invocation(invocation) {}
        ~State() {
            if (auto* unanswered = take())
                g_dbus_method_invocation_return_dbus_error(unanswered, "org.freedesktop.DBus.Error.Failed",
                                                           "The file-provider service dropped the request.");
        }
        // The invocation, once; answering it gives up the reference the call came with.
        GDBusMethodInvocation* take() { return invocation.exchange(nullptr); }

        // The exchange in take lets exactly one of any concurrent callers receive the pointer; all
        // others get null.
        std::atomic<GDBusMethodInvocation*> invocation;
    };
    std::shared_ptr<State> state_;
};

std::string describe(const FileProviderDomain& d) {
    // For example identifier "work", display name "Work", enabled, gives "work" in quotes followed
    // by " (Work, on)".
    return "\"" + d.identifier + "\" (" + d.displayName + (d.userEnabled ? ", on)" : ", off)");
}

// The paths of an "aay" of NUL-terminated bytes; nullopt when one is not an absolute path.
std::optional<std::vector<std::string>> absolutePaths(GVariant* array) {
    std::vector<std::string> paths;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
        // g_variant_iter_next_value returns a new reference; GRef releases it on each turn, also
        // on the early return.
        GRef<GVariant> owned(child);
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(child, &size, 1));
        std::string_view path(bytes, size);
        // An element must begin with '/' and hold one NUL, as its last byte: "/a/b\0" gives
        // "/a/b", while "/a\0b\0", "a\0" or an empty element make the whole list invalid. The
        // empty case fails ends_with before size - 1 is computed.
        if (!path.ends_with('\0') || !path.starts_with('/') || path.find('\0') != size - 1)
            return std::nullopt;
        paths.emplace_back(path.substr(0, size - 1));
    }
    return paths;
}

// Builds the ListDomains answer: one array holding (identifier, display name, enabled) for each
// domain, in the list's order.
GVariant* listOf(const DomainList& domains) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssb)"));
    for (const auto& d : domains.domains())
        g_variant_builder_add(&list, "(ssb)", d.identifier.c_str(), d.displayName.c_str(),
                              d.userEnabled ? TRUE : FALSE);
    // The result is floating; g_dbus_method_invocation_return_value in Reply::value consumes it.
    return g_variant_new("(a(ssb))", &list);
}

void performAction(DomainHost& host, GVariant* parameters, const Reply& reply) {
    const char* action = nullptr;
    GVariant* array = nullptr;
    // "&s" borrows the action from parameters; "@aay" gives a new reference to the array, which
    // the GRef on the next line releases.
    g_variant_get(parameters, "(&s@aay)", &action, &array);
    auto paths = absolutePaths(GRef<GVariant>(array).get());
    // An empty array is refused as well, so the host never gets an action with no items.
    if (!paths || paths->empty())
        reply.dbusError(invalidArgs, "An action needs at least one absolute path.");
    else
        host.performAction(action, *paths, reply.completion());
}

// The calls on one item of one domain, which must be there and switched on.
void callOnItem(DomainHost& host, const DomainList& domains, std::string_view method, GVariant* parameters,
                const Reply& reply) {
    const char* identifier = nullptr;
    const char* item = nullptr;
    g_variant_get(parameters, "(&s&s)", &identifier, &item);
    // Any method name other than the two tested below falls through to userVisiblePath, so handle
    // must send only the item calls here.
    const auto* domain = domains.find(identifier);
    if (!domain)
        reply.error(FileProviderError::Code::providerNotFound);
    else if (!domain->userEnabled)
        reply.error(FileProviderError::Code::domainDisabled);
    else if (method == "SignalEnumerator")
        host.signalEnumerator(domain->identifier, item, reply.completion());
    else if (method == "EvictItem")
        host.evictItem(domain->identifier, item, reply.completion());
    else
        host.userVisiblePath(domain->identifier, item,
                             [reply](std::optional<std::string> path, std::exception_ptr e) {
                                 // A completion with neither an error nor a path answers
                                 // noSuchItem; a path goes back as a NUL-terminated byte string,
                                 // "(^ay)".
                                 if (e)
                                     reply.error(e);
                                 else if (!path)
                                     reply.error(FileProviderError::Code::noSuchItem);
                                 else
                                     reply.value(g_variant_new("(^ay)", path->c_str()));
                             });
}

// Adds, removes or switches a domain; `changed` runs when the list changed.
void change(DomainList& domains, std::string_view method, GVariant* parameters, const Reply& reply,
            const std::function<void()>& changed) {
    const char* identifier = nullptr;
    // Each change method carries the identifier as its first child; the display name or the
    // enabled flag, when present, is the second.
    g_variant_get_child(parameters, 0, "&s", &identifier);
    bool done = false;
    if (method == "AddDomain") {
        // Only AddDomain checks the identifier; RemoveDomain and SetDomainEnabled with an unknown
        // one just leave done false.
        if (!DomainList::isValidIdentifier(identifier)) {
            reply.dbusError(invalidArgs, "A domain identifier is a non-empty file name.");
            return;
        }
        const char* displayName = nullptr;
        g_variant_get_child(parameters, 1, "&s", &displayName);
        // add, remove and setEnabled report whether the list changed; when they report false
        // nothing is logged and the host is not told.
        done = domains.add(identifier, displayName);
    } else if (method == "RemoveDomain") {
        done = domains.remove(identifier);
    } else {
        gboolean enabled = FALSE;
        g_variant_get_child(parameters, 1, "b", &enabled);
        done = domains.setEnabled(identifier, enabled != FALSE);
    }
    if (done) {
        // After a removal find returns null, so the log names the bare identifier followed by
        // "removed".
        const auto* domain = domains.find(identifier);
        Log::line("pandrel-fileproviderd: domain " +
                  (domain ? describe(*domain) : "\"" + std::string(identifier) + "\" removed"));
        changed();
    }
    // The call succeeds whether or not the list changed, and after changed() has run, since apply
    // logs its failures instead of throwing.
    reply.value(nullptr);
}

} // namespace

DomainService::DomainService(GDBusConnection* connection, DomainHost& host, DomainList& domains)
    : connection_(connection), host_(host), domains_(domains) {
    // Static so the table outlives the registration; only the method-call handler is set, both
    // property handlers being null.
    static const GDBusInterfaceVTable vtable{&DomainService::dispatch, nullptr, nullptr, {}};
    GError* error = nullptr;
    registration_ =
        g_dbus_connection_register_object(connection_, DomainBusProtocol::objectPath,
                                          DomainBusProtocol::interfaceInfo(), &vtable, this, nullptr, &error);
    if (!registration_) {
        GRef<GError> failed(error);
        throw std::runtime_error(std::string("cannot register the service object: ") + error->message);
    }
}

DomainService::~DomainService() {
    // Undoes the registration made in the constructor, by the id it returned.
    g_dbus_connection_unregister_object(connection_, registration_);
}

void DomainService::apply() {
    try {
        host_.apply(domains_.domains());
    } catch (const std::exception& e) {
        Log::line(std::string("pandrel-fileproviderd: applying the domains failed: ") + e.what());
    }
}

void DomainService::dispatch(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, void* self) {
    // Recovers the service from the user data given at registration.
    static_cast<DomainService*>(self)->handle(method, parameters, invocation);
}

void DomainService::handle(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    // Made before the try so the catch can still answer; if a helper already answered, the error
    // is dropped by take.
    Reply reply(invocation);
    std::string_view name(method);
    try {
        if (name == "ListDomains")
            reply.value(listOf(domains_));
        else if (name == "AddDomain" || name == "RemoveDomain" || name == "SetDomainEnabled")
            change(domains_, name, parameters, reply, [this] { apply(); });
        else if (name == "PerformAction")
            performAction(host_, parameters, reply);
        else
            callOnItem(host_, domains_, name, parameters, reply);
    } catch (...) {
        // A host call that throws after taking a completion still answers once, since whichever of
        // the two comes first wins.
        reply.error(std::current_exception());
    }
}

} // namespace platform::fileproviderd
