#pragma once

namespace pandrel::devservice {

class Router;
class Service;

// The service's routes, by area.
struct Routes {
    static void account(Router& router, Service& service);     // sign-in, profile, usage
    static void transfers(Router& router, Service& service);   // api/transfers...
    static void vault(Router& router, Service& service);       // folders, files, items, share links
    static void changes(Router& router, Service& service);     // api/vault/changes
    static void vaultUpload(Router& router, Service& service); // api/vault/upload...
    static void tus(Router& router, Service& service);         // TUS 1.0.0 under /tus
    static void files(Router& router, Service& service);       // /dl downloads, /sink
    static void debug(Router& router, Service& service);       // /debug/compact, /debug/seed
};

} // namespace pandrel::devservice
