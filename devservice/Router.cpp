#include "devservice/Router.h"

#include "devservice/HttpError.h"

namespace pandrel::devservice {
namespace {

// httplib reads a request body that has neither a length nor chunks until the client closes the
// connection, as it must a response's; a request carries a body only with one of the two.
httplib::ContentReader bodyOf(const httplib::Request& request, const httplib::ContentReader& reader) {
    if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
        return reader;
    return {[](const httplib::ContentReceiver&) { return true; },
            [](const httplib::MultipartContentHeader&, const httplib::ContentReceiver&) { return true; }};
}

} // namespace

Router::Router(httplib::Server& server, const Log& log) : server_(server), log_(log) {
    // Requests no route takes (and bodies httplib refuses) still get a JSON error.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            fail(response, response.status, response.status == 404 ? "not found" : "request refused");
            return httplib::Server::HandlerResponse::Handled;
        }));
}

void Router::run(httplib::Response& response, const std::function<void()>& work) const {
    try {
        work();
    } catch (const HttpError& e) {
        fail(response, e.status(), e.what());
    } catch (const std::exception& e) {
        log_.line(std::string("internal error: ") + e.what());
        fail(response, 500, std::string("internal error: ") + e.what());
    }
}

httplib::Server::HandlerWithContentReader Router::withBody(Handler handler) const {
    return [this, handler](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        run(response, [&] {
            std::string body;
            bool tooLarge = false;
            bodyOf(request, reader)([&](const char* data, std::size_t length) {
                tooLarge = body.size() + length > maxJsonBody;
                if (!tooLarge)
                    body.append(data, length);
                return !tooLarge;
            });
            if (tooLarge)
                throw HttpError(413, "the body is too large");
            handler(Call(request, std::move(body)), response);
        });
    };
}

httplib::Server::HandlerWithContentReader Router::guarded(Streamed handler) const {
    return [this, handler](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        run(response, [&] { handler(request, response, bodyOf(request, reader)); });
    };
}

httplib::Server::Handler Router::withoutBody(Handler handler) const {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
        run(response, [&] { handler(Call(request, request.body), response); });
    };
}

void Router::get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, withoutBody(handler));
}

void Router::options(const std::string& pattern, Handler handler) {
    server_.Options(pattern, withoutBody(handler));
}

void Router::post(const std::string& pattern, Handler handler) {
    server_.Post(pattern, withBody(handler));
}

void Router::put(const std::string& pattern, Handler handler) {
    server_.Put(pattern, withBody(handler));
}

void Router::remove(const std::string& pattern, Handler handler) {
    server_.Delete(pattern, withBody(handler));
}

void Router::streamedPatch(const std::string& pattern, Streamed handler) {
    server_.Patch(pattern, guarded(handler));
}

void Router::streamedPut(const std::string& pattern, Streamed handler) {
    server_.Put(pattern, guarded(handler));
}

void Router::refuseTheRest() {
    const Handler unknown = [](const Call&, httplib::Response&) { throw HttpError::notFound("not found"); };
    server_.Post(".*", withBody(unknown));
    server_.Put(".*", withBody(unknown));
    server_.Patch(".*", withBody(unknown));
    server_.Delete(".*", withBody(unknown));
}

void Router::reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    // httplib compresses plain "application/json" with brotli at its highest quality when the client
    // accepts it, as libcurl does: seconds for a large listing, to save nothing on loopback. It leaves
    // a type with a charset alone.
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void Router::fail(httplib::Response& response, int status, const std::string& message) {
    reply(response, status, {{"error", message}});
}

} // namespace pandrel::devservice
