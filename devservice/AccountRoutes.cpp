/*
 * Registers the account endpoints: asking for a sign-in code, verifying it into a session, signing
 * out, and reading the profile and usage. Each handler captures service by reference, so the
 * service must outlive the router. The signed-in routes call authorize first. The profile and
 * usage reads go through store().read, using the account id that authorize returned.
 */
#include "devservice/Routes.h"
#include "devservice/Service.h"
#include "devservice/Usage.h"
#include "devservice/Wire.h"

namespace pandrel::devservice {

void Routes::account(Router& router, Service& service) {
    router.post("/api/auth/app/start", [&service](const Call& call, httplib::Response& response) {
        service.accounts().start(call.json().text("email"));
        Router::reply(response, 200, nlohmann::json::object());
    });

    router.post("/api/auth/app/verify", [&service](const Call& call, httplib::Response& response) {
        const Fields body = call.json();
        const auto reply =
            service.accounts().verify(body.text("email"), body.text("code"), body.optionalText("totp"));
        Router::reply(response, 200, reply);
    });

    router.post("/api/auth/logout", [&service](const Call& call, httplib::Response& response) {
        // Called only for its check; the bearer token is dereferenced after it.
        service.authorize(call);
        service.accounts().logout(*call.bearer());
        // Sign-out answers 204 with no body.
        response.status = 204;
    });

    router.get("/api/user/me", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            return Wire::profile(state.accounts.at(account));
        }));
    });

    router.get("/api/usage", [&service](const Call& call, httplib::Response& response) {
        const std::string account = service.authorize(call);
        Router::reply(response, 200, service.store().read([&](const State& state) {
            return Usage::of(state, account).toJson();
        }));
    });
}

} // namespace pandrel::devservice
