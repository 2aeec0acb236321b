#pragma once

#include "fileproviderd/DomainHost.h"
#include "fileproviderd/DomainList.h"

using GDBusConnection = struct _GDBusConnection;
using GDBusMethodInvocation = struct _GDBusMethodInvocation;
using GVariant = struct _GVariant;

namespace platform::fileproviderd {

// The service's object on the bus (DomainBusProtocol): keeps the list of domains, hands it to the
// host at start and after every change, and passes the calls that reach a domain on to the host.
// A call for a domain that is not in the list fails with providerNotFound; one for a domain the
// user switched off with domainDisabled. Every call is answered once, also when the host drops or
// repeats its completion.
class DomainService {
public:
    // Registers the object; its calls come on the caller's thread-default main context.
    DomainService(GDBusConnection* connection, DomainHost& host, DomainList& domains);
    ~DomainService();
    DomainService(const DomainService&) = delete;
    DomainService& operator=(const DomainService&) = delete;

    // Hands the host the list as it stands.
    void apply();

private:
    static void dispatch(GDBusConnection* connection, const char* sender, const char* path,
                         const char* interface, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, void* self);
    void handle(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

    GDBusConnection* connection_;
    DomainHost& host_;
    DomainList& domains_;
    unsigned registration_ = 0;
};

} // namespace platform::fileproviderd
