#pragma once

#include "devservice/Call.h"
#include "devservice/Log.h"

#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pandrel::devservice {

// Puts routes on the HTTP server so that every refusal, thrown as HttpError, or any other failure
// answers {"error": text} with its status, and no request can bring the service down. JSON bodies are
// read whole up to a limit; streamed routes read their bodies themselves. A request with neither a
// Content-Length nor a Transfer-Encoding has an empty body.
class Router {
public:
    using Handler = std::function<void(const Call&, httplib::Response&)>;
    using Streamed =
        std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

    static constexpr std::size_t maxJsonBody = 1 << 20;

    Router(httplib::Server& server, const Log& log);

    void get(const std::string& pattern, Handler handler); // also answers HEAD
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void remove(const std::string& pattern, Handler handler);
    void options(const std::string& pattern, Handler handler);
    void streamedPatch(const std::string& pattern, Streamed handler);
    void streamedPut(const std::string& pattern, Streamed handler);
    // Answers 404 to requests with a body that no route took; httplib would read their bodies
    // first. Goes after every route.
    void refuseTheRest();

    static void reply(httplib::Response& response, int status, const nlohmann::json& body);
    static void fail(httplib::Response& response, int status, const std::string& message);

private:
    httplib::Server::Handler withoutBody(Handler handler) const;
    httplib::Server::HandlerWithContentReader withBody(Handler handler) const;
    httplib::Server::HandlerWithContentReader guarded(Streamed handler) const;
    void run(httplib::Response& response, const std::function<void()>& work) const;

    httplib::Server& server_;
    const Log& log_;
};

} // namespace pandrel::devservice
