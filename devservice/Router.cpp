#include "devservice/Router.h"

#include "devservice/HttpError.h"

namespace pandrel::devservice {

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
            reader([&](const char* data, std::size_t length) {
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
        run(response, [&] { handler(request, response, reader); });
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

void Router::reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Router::fail(httplib::Response& response, int status, const std::string& message) {
    reply(response, status, {{"error", message}});
}

} // namespace pandrel::devservice
