#pragma once

#include "kit/client/TovikAPI.h"
#include "tests/support/RecordingServer.h"
#include "tests/support/TestHome.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace pandrel::test {

// A client signed in with "tok" against a recording server, and files in the temporary home.
class ClientTest : public FreshHome {
protected:
    RecordingServer server;
    tovik::TovikAPI api{server.url(), "tok"};

    static std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = TestHome::root() / "data" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Answers TUS like a server that stores what `keep` allows of each PATCH body (all of it by
    // default): creation 201 with a relative Location, each PATCH 204 with the new offset.
    void serveTus(std::function<std::size_t(std::size_t)> keep = [](std::size_t n) { return n; }) {
        server.handle([keep](const RecordedRequest& r) {
            if (r.method == "POST")
                return Reply{201, "", {{"Location", "files/up1"}}};
            long offset = std::stol(r.header("Upload-Offset").value_or("0"));
            return Reply{204, "", {{"Upload-Offset", std::to_string(offset + keep(r.body.size()))}}};
        });
    }

    std::vector<RecordedRequest> requests(const std::string& method) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.method == method)
                out.push_back(r);
        return out;
    }
};

// The APIError a call throws; fails the test when it throws none.
template <class Call>
tovik::APIError apiErrorOf(Call call) {
    try {
        call();
    } catch (const tovik::APIError& e) {
        return e;
    }
    ADD_FAILURE() << "no APIError was thrown";
    return tovik::APIError::transport("(none)");
}

} // namespace pandrel::test
